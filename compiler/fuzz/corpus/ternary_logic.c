/* Chains operators on c: the comma expression makes it 1, then |= 2 makes it 3. */
int main(void) { int a = 3, b = 0, c; c = a && b || !a ? a : b; c = (a, b, c + 1); c |= a & 6; c ^= ~b; c <<= 2; c >>= 1; c %= 7; c /= 2; c -= 1; return c == 2 && a != b; }
void __crtStartup(void) { main(); }
