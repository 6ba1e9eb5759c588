/* Repeats both case 1 and default within a single switch. */
int main(int k) { switch (k) { case 1: case 1: break; default: default: ; } return 0; }
