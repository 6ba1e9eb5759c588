/* Recursive Fibonacci: calls, parameters and returns; prints fib(N) and
 * the number of calls made (modulo 65536). */
#define N 24
#define PASSES 12

unsigned calls;

unsigned Fib(unsigned n)
{
    calls++;
    if (n < 2)
        return n;
    return Fib(n - 1) + Fib(n - 2);
}

int main(void)
{
    unsigned pass, result = 0;
    for (pass = 0; pass < PASSES; pass++)
        result = Fib(N);
    _Send232D16(result);
    _Send232D16(calls);
    _Crlf232();
    return 0;
}
