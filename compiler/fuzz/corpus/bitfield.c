/* Stores 5 in a 3-bit field and 17 in a 5-bit one; both fit, so main returns 22. */
struct F { unsigned int a : 3; unsigned int b : 5; int c; };
struct F f;
int main(void) { f.a = 5; f.b = 17; return f.a + f.b; }
void __crtStartup(void) { main(); }
