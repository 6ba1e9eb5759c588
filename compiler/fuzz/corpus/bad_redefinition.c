/* Defines f twice with one signature, then declares x with two types. */
int f(void) { return 1; }
int f(void) { return 2; }
int x; long x;
