/* Jumps to a label that main does not define. */
int main(void) { goto nowhere; return 0; }
void __crtStartup(void) { main(); }
