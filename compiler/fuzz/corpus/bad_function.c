/* Repeats a parameter name, passes arguments to (void) and returns 3 from void. */
int f(int a, int a) { return a; }
int g(void) { return g(1, 2); }
void h(void) { return 3; }
