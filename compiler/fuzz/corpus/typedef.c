/* Calls twice through a function-pointer typedef and narrows its 6 to a byte, which main returns. */
typedef unsigned char byte;
typedef struct { byte lo, hi; } pair;
typedef int (*fn)(int);
int twice(int v) { return v * 2; }
int main(void) { pair p; fn f = twice; p.lo = 1; p.hi = (byte)f(3); return p.hi; }
void __crtStartup(void) { main(); }
