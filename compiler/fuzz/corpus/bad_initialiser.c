/* Gives initialisers longer than their arrays or struct, and 5 to a pointer. */
int a[2] = {1, 2, 3};
struct { int x; } s = {1, 2};
char c[2] = "toolong";
int *p = 5;
