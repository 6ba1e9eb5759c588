/* Bubble sort of 300 pseudo-random words, repeated; prints a checksum of
 * the sorted array and the number of passes. */
#define COUNT 300
#define PASSES 60

int values[COUNT];

void Fill(unsigned seed)
{
    unsigned i;
    for (i = 0; i < COUNT; i++) {
        seed = seed * 25173 + 13849;
        values[i] = (int)seed;
    }
}

void Sort(void)
{
    unsigned i, j;
    int t;
    for (i = 0; i < COUNT - 1; i++)
        for (j = 0; j < COUNT - 1 - i; j++)
            if (values[j] > values[j + 1]) {
                t = values[j];
                values[j] = values[j + 1];
                values[j + 1] = t;
            }
}

int main(void)
{
    unsigned pass, i, sum = 0;
    for (pass = 0; pass < PASSES; pass++) {
        Fill(pass);
        Sort();
    }
    for (i = 0; i < COUNT; i++)
        sum = sum * 31 + (unsigned)values[i];
    _Send232D16(sum);
    _Send232D16(pass);
    _Crlf232();
    return 0;
}
