/* Copies a const through an auto local into a volatile, then returns 'x'. */
const int limit = 10;
volatile int flag;
register int bad;
int main(void) { auto int i = limit; const char *p = "x"; flag = i; return *p; }
void __crtStartup(void) { main(); }
