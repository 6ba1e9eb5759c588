/* Aims a far pointer at an extern far array, then at its element 3. */
extern far char table[10];
extern far int farValue;
far char *fp;
int main(void) { fp = table; fp = &table[3]; return 0; }
void __crtStartup(void) { main(); }
