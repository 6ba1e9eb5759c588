/* The statics outlive each call, so main's first run gets 5, then returns 6. */
int counter(void) { static int n; static int m = 4; n++; return n + m; }
int main(void) { counter(); return counter(); }
void __crtStartup(void) { main(); }
