/* An enum local to main supplies its result, 9, beside a file-scope constant of 3. */
enum { __VMINFO_RUNTIME_VER__ = 3 };
int main(void) { enum { LOCAL_VERSION = 9 }; return LOCAL_VERSION; }
void __crtStartup(void) { main(); }
