/* 32-bit arithmetic: a linear congruential generator, sums, products,
 * shifts and division; prints the low and high words of the result. */
#define ROUNDS 20000
#define PASSES 30

int main(void)
{
    unsigned long x = 12345, sum = 0, product = 1;
    unsigned i, pass;
    for (pass = 0; pass < PASSES; pass++) {
        for (i = 0; i < ROUNDS; i++) {
            x = x * 1664525 + 1013904223;
            sum += x >> 8;
            product = (product * (x | 1)) ^ (sum / 7);
        }
    }
    sum ^= product;
    _Send232D16((unsigned)sum);
    _Send232D16((unsigned)(sum >> 16));
    _Crlf232();
    return 0;
}
