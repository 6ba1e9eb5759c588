/*
 * Line markers change the reported file and line between declarations; main returns 0.
 */
#line 1 "main.c"
int x;
# line 10 "other.h"
int y;
#line 3 "main.c"
int main(void) { return x + y; }
void __crtStartup(void) { main(); }
