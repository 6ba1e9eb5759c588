char *s = "never ends;
int main(void) { return 0; }
