/* Sieve of Eratosthenes over 8000 numbers, repeated; prints the count of
 * primes found by the last pass and the number of passes. */
#define SIZE 8000
#define PASSES 500

char flags[SIZE];

unsigned Sieve(void)
{
    unsigned i, k, count = 0;
    for (i = 0; i < SIZE; i++)
        flags[i] = 1;
    for (i = 2; i < SIZE; i++) {
        if (flags[i]) {
            count++;
            for (k = i + i; k < SIZE; k += i)
                flags[k] = 0;
        }
    }
    return count;
}

int main(void)
{
    unsigned pass, count = 0;
    for (pass = 0; pass < PASSES; pass++)
        count = Sieve();
    _Send232D16(count);
    _Send232D16(pass);
    _Crlf232();
    return 0;
}
