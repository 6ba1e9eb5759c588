/* Links ps[2] to ps[0] and sets its x to 5; main returns sizeof(struct P) + 5 + 2. */
struct P { int x; char c; long l; struct P *next; };
struct P ps[3];
int main(void) { struct P *p = &ps[2]; p->next = ps; p->next->x = 5; ps[1].l = 7L; return sizeof(struct P) + p->next->x + (p - ps); }
void __crtStartup(void) { main(); }
