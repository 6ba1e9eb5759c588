/* Mixes literal forms: octal 0177 is 127, and a + b comes to -1. */
long a = 0x7FFFFFFF;
long b = -2147483647L - 1;
unsigned u = 0177;
int c = 'ab';
int main(void) { return (int)(a + b) + u + c + 0xffff + 1000000; }
void __crtStartup(void) { main(); }
