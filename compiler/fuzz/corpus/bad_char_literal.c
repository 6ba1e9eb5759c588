/* Initialises ints from an empty, a six-character and a \q literal. */
int c = '';
int d = 'abcdef';
int e = '\q';
