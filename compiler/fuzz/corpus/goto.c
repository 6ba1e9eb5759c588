/* Loops backward by goto until n is 3, then jumps out of a nested block. */
int main(void) { int n = 0; again: n++; if (n < 3) goto again; { int k; k = n; goto out; } out: return n; }
void __crtStartup(void) { main(); }
