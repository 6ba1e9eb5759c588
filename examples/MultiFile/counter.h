/*
 * The counter of the MultiFile example: what other files may use of
 * counter.c. A header declares; exactly one source defines.
 */
#ifndef COUNTER_H
#define COUNTER_H

/* The running total: defined in counter.c, readable from every file. */
extern unsigned counterTotal;

/* Adds n to the total, at most 1000 at a time. */
void CounterAdd(unsigned n);

/* How often CounterAdd ran. */
unsigned CounterCalls(void);

#endif
