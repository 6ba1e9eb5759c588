/* Case 1 falls through into case 2, so f(1) is 3; f(-1) is 9. */
int f(int k) { int r = 0; switch (k) { case 1: r = 1; case 2: r += 2; break; case -1: r = 9; break; default: r = 5; } return r; }
int main(void) { return f(1) + f(-1); }
void __crtStartup(void) { main(); }
