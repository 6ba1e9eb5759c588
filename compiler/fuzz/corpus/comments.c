/* block
 comment */ int main(void) { // line comment
 return 0; /**/ }
void __crtStartup(void) { main(); }
