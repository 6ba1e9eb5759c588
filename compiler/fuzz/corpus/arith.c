/* Mixes int and long arithmetic; a becomes (-14 + 1 - 1) << 1, or -28. */
int main(void);
int g = 3;
int main(void) { int a = 7, b = -2; long l = 70000L; a = a * b + g / 2 - (a % 3) << 1; l = l * 3 >> 2; return a ^ (int)l; }
void __crtStartup(void) { main(); }
