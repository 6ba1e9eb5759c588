/* Initialises nested aggregates; the unlisted a[3] is zero, and sizeof(s) is 4 because it counts
   the terminator. */
int a[4] = {1, 2, 3};
char s[] = "abc";
struct { char c; int i; } st = { 'x', -2 };
long big = 123456L;
int m[2][3] = { {1, 2, 3}, {4, 5, 6} };
struct Q { int a; char b[3]; } qs[2] = { {1, "ab"}, {2, {'c', 'd'}} };
int main(void) { return a[0] + sizeof(s) + st.c + m[1][2]; }
void __crtStartup(void) { main(); }
