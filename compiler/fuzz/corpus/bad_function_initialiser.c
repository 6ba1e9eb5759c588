/* Fills a global function-pointer array with a function's address at initialisation. */
int add(int a, int b) { return a + b; }
int (*ops[1])(int, int) = { add };
