/* main reaches only the static helper; unused is called just by after, defined last. */
int unused(void) { return 1; }
static int helper(void) { return 2; }
int main(void) { return helper(); }
void __crtStartup(void) { main(); }
int after(void) { return unused(); }
