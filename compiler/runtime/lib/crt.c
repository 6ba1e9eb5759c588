/*
 * Start-up code of a Pelmora program.
 *
 * The program image pushes a return frame whose return address ends the run
 * and jumps here; __crtStartup calls the user's main and returns to it.
 */

int main(void);

void __crtStartup(void)
{
    main();
}
