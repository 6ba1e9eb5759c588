/*
 * Start-up code of a Pelmora program.
 *
 * The program image pushes a return frame whose return address ends the run
 * and jumps here; __crtStartup calls the user's main and returns to it.
 *
 * This file is compiled before every program, so its data comes first in
 * global data. The guard takes the bottom byte, data address 0, which is
 * the value of a null pointer: no variable and no string literal of the
 * program can lie there and compare equal to NULL. Nothing uses the guard.
 */

static char __crtNullGuard;

int main(void);

void __crtStartup(void)
{
    main();
}
