/* Gives prototypes, one variadic, native or builtin numbers 70000, 3 and 128. */
int p(int) __attribute__((native(70000)));
int q(int, ...) __attribute__((builtin(3)));
int r(void) __attribute__((builtin(128)));
