/* Initialises a pointer from two adjacent literals, which standard C joins into one. */
char *p = "hello" " world";
