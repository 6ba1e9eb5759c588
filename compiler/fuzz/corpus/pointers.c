/* Writes through two pointer levels: d is 1, so a[1] and a[3] become 1 and main returns 3. */
int a[4] = {1, 2, 3};
int *pa = &a[1];
int **ppa = &pa;
int main(void) { int *p = a + 2; int d = p - a; **ppa = d; *(a + 3) = p[-1]; return a[3] + (p > a) + (p != 0); }
void __crtStartup(void) { main(); }
