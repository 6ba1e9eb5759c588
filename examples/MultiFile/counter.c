/*
 * The counter of the MultiFile example.
 */
#include "counter.h"

/* External linkage: the one definition of the total that counter.h declares. */
unsigned counterTotal = 0;

/* Internal linkage: static names are private to this file. MultiFile.c has
   a "calls" of its own; the two never meet. */
static unsigned calls = 0;

static unsigned Limit(unsigned n)
{
    return n > 1000 ? 1000 : n;
}

void CounterAdd(unsigned n)
{
    calls++;
    counterTotal += Limit(n);
}

unsigned CounterCalls(void)
{
    return calls;
}
