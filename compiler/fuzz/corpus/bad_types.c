/* Assigns between struct, int and pointer, and reads b, which S does not declare. */
struct S { int a; } s;
int main(void) { int *p; p = s; s = 3; return s.b + p->a; }
