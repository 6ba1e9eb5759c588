/* Copies 11 characters and a terminator into the 16-byte buf; s[4] is the tab. */
char buf[16];
char s[] = "abc\n\t\x41\101";
char *p = "hello world";
int main(void) { char *q = buf; char *r = p; while (*r) *q++ = *r++; *q = '\0'; return buf[0] + s[4] + '\''; }
void __crtStartup(void) { main(); }
