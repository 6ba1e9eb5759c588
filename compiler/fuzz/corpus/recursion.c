/* Recurses once per step in fact and twice in fib; main returns 120 + 13 = 133. */
int fact(int n) { if (n <= 1) return 1; return n * fact(n - 1); }
int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
int main(void) { return fact(5) + fib(7); }
void __crtStartup(void) { main(); }
