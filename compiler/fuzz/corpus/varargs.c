/* Passes int, long and character extras to a variadic function that returns only n, here 3. */
int sum(int n, ...);
int sum(int n, ...) { return n; }
int main(void) { return sum(3, 1, 2L, 'c'); }
void __crtStartup(void) { main(); }
