/*
 * Hello: the first Pelmora program.
 *
 * Prints a greeting on the serial line, then the squares of 1 to 5 and
 * their sum.
 */

char greeting[] = "Hello from Pelmora!";

/* Sends a near text one character at a time. */
void SendText(const char *text)
{
    while (*text)
        _Put232(*text++);
}

unsigned Square(unsigned n)
{
    return n * n;
}

int main(void)
{
    unsigned i;
    unsigned total = 0;

    _SendString232(greeting);
    _Crlf232();
    for (i = 1; i <= 5; i++) {
        total += Square(i);
        _Send232D16(Square(i));
    }
    _Crlf232();
    SendText("sum: ");
    _Send232D16(total);
    _Crlf232();
    return 0;
}
