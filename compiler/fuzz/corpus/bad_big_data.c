/* Three 30000-byte arrays put 90000 bytes of globals in one program. */
char a[30000];
char b[30000];
char c[30000];
int main(void) { return 0; }
void __crtStartup(void) { main(); }
