/* Declares arrays sized -1, 0x10000 and unspecified, then indexes one twice. */
int a[-1];
int b[0x10000];
int c[] ;
int main(void) { return a[1][2]; }
