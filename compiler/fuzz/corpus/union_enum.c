/* BLUE follows GREEN as 6; on a little-endian target u.c[0] reads it back, giving 11. */
union U { int i; char c[2]; long l; };
enum Color { RED, GREEN = 5, BLUE };
union U u;
int main(void) { enum Color c = BLUE; u.i = c; return u.c[0] + GREEN; }
void __crtStartup(void) { main(); }
