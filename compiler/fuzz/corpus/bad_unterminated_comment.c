int main(void) { return 0; } /* open comment
