/* Runs a declaration straight into return with no semicolon between them. */
int main(void) { int a = 1 return a; }
