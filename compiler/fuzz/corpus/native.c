/* Binds bodiless prototypes to native 25 and builtin 3, then calls both. */
void _Put232(char c) __attribute__((native(25)));
int strlen(char *s) __attribute__((builtin(3)));
int main(void) { _Put232('A'); return strlen("abc"); }
void __crtStartup(void) { main(); }
