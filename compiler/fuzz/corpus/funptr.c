/* Calls through function pointers: apply gives 5 - 1 = 4, ops[0] gives 3, so main returns 7. */
int add(int a, int b) { return a + b; }
int sub(int a, int b) { return a - b; }
int (*ops[2])(int, int);
int apply(int (*op)(int, int), int x) { return op(x, 1); }
int main(void) { ops[0] = add; ops[1] = &sub; return apply(ops[1], 5) + (*ops[0])(1, 2); }
void __crtStartup(void) { main(); }
