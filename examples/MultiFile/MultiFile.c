// Purpose: A program of several files: a header shared by two sources, extern and static names.
/*
 * All sources of a project are compiled into one program. A name declared
 * "extern" in a header (counter.h) is defined once in one source (counter.c)
 * and used from the others. A "static" name at file level belongs to its
 * own file: both files here have a static "calls", and the two are separate.
 * A static variable inside a function keeps its value between calls.
 */
#include "counter.h"

static unsigned calls = 0;

/* Sends a label and a number as one line. */
static void Report(char *label, unsigned value)
{
    calls++;
    _SendString232(label);
    _Send232D16(value);
    _Crlf232();
}

/* Numbers its calls with a static local variable. */
unsigned NextTicket(void)
{
    static unsigned ticket = 0;
    return ++ticket;
}

int main(void)
{
    CounterAdd(5);
    CounterAdd(20);
    CounterAdd(5000);

    Report("total: ", counterTotal);
    Report("counter calls: ", CounterCalls());
    Report("ticket: ", NextTicket());
    Report("ticket: ", NextTicket());
    Report("reports so far: ", calls);
    return 0;
}
