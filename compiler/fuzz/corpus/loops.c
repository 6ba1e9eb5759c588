/* The for loop skips 3 and sums 42; while lowers s to 5, do-while raises it to 9. */
int main(void) { int i, s = 0; for (i = 0; i < 10; i++) { if (i == 3) continue; s += i; } while (s > 5) s--; do { s++; } while (s < 9); return s; }
void __crtStartup(void) { main(); }
