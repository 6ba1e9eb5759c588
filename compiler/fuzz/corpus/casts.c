/* Chains narrowing and widening casts; c + s promotes to int, giving 197. */
int main(void) { unsigned char c = 200; signed char s = -3; unsigned int u = 65535u; long l = (long)u + s; short sh = (short)l; return (int)(c + s) + (unsigned)sh + (char)l; }
void __crtStartup(void) { main(); }
