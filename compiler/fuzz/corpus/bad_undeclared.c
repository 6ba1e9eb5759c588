/* Returns an expression on an undeclared name inside an otherwise complete program. */
int main(void) { return undefined_name + 1; }
void __crtStartup(void) { main(); }
