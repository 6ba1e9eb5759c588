/*
 * A program with one mistake, for trying the syntax check (Keelo -c):
 * the first call misses its semicolon.
 */

int main(void)
{
    _SendString232("Hello from Pelmora!")
    _Crlf232();
    return 0;
}
