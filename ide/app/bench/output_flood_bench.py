#!/usr/bin/env python3
"""How fast the real Obrenta answers keys while a tool floods its Output
pane with long lines.

Under a window manager, a user tool prints lines of a given length (its line
end included) without a pause for a given time. Meanwhile a new document's
editor gets a character and its undo, again and again, each key timed with
real X events until the caption shows its effect. For each program, over
all runs: the keys answered while the tool printed (their median, the
longest and how many waited more than a tenth of a second), and the same for
the keys after it ended, while the pane still takes what the tool printed.
Two programs (an earlier build beside this one) run in turn, run by run.

Run it on its own X display (cmake/virtual_display.sh); it needs openbox,
xdotool, xclip, xprop and xwininfo.
  output_flood_bench.py [--line-bytes N] [--seconds S] [--runs R] TOOLKIT_FOLDER OBRENTA [OBRENTA]
"""

import argparse
import os
import statistics
import sys

sys.dont_write_bytecode = True  # the source tree stays as it is
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from commands_gui import CommandsSession, key_answers_while_a_tool_prints  # noqa: E402
from gui_robustness import run_gui_test  # noqa: E402

GOAL = 0.1  # seconds a key may wait for its answer
ROUNDS_AFTER = 10

# Prints lines of the given length until the time is over, then makes the
# file that says so.
FLOOD_TOOL = r'''
import sys, time
length, seconds, done = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
out = sys.stdout.buffer
end = time.monotonic() + seconds
n = 0
while time.monotonic() < end:
    head = b"long line %09d " % n
    out.write(head + b"y" * (length - len(head) - 1) + b"\n")
    n += 1
out.flush()
open(done, "w").close()
'''


def summary(answers):
    if not answers:
        return "no keys"
    late = sum(1 for a in answers if a > GOAL)
    return "%d keys: median %.3f s, longest %.3f s, %d over %.1f s" % (
        len(answers), statistics.median(answers), max(answers), late, GOAL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--line-bytes", type=int, default=65536)
    parser.add_argument("--seconds", type=float, default=15)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("toolkit")
    parser.add_argument("programs", nargs="+")
    options = parser.parse_args()
    answers = {program: ([], []) for program in options.programs}

    def steps_for(program):
        def steps(session, work):
            session.check_welcome_above_frame()  # the first start, which writes the settings
            done = os.path.join(work, "flood.done")
            arguments = "%d %g %s" % (options.line_bytes, options.seconds, done)
            during, after = key_answers_while_a_tool_prints(session, FLOOD_TOOL, arguments, done, ROUNDS_AFTER)
            session.check_alive()
            answers[program][0].extend(during)
            answers[program][1].extend(after)
            return "  %s: while printing %s; after it %s" % (program, summary(during), summary(after))
        return steps

    print("lines of %d bytes printed for %g s, %d run(s):" % (options.line_bytes, options.seconds, options.runs))
    for _ in range(options.runs):
        for program in options.programs:
            # The program and the toolkit as the shared runner reads them.
            sys.argv[1:] = [program, options.toolkit]
            status = run_gui_test("output_flood_bench.py", CommandsSession, steps_for(program))
            if status != 0:
                return status
    if options.runs > 1:
        for program, (during, after) in answers.items():
            print("  all runs of %s: while printing %s; after it %s" % (program, summary(during), summary(after)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
