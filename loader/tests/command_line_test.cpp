// Quarlet's command line, run as a program: usage, option errors, exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

using loader_test::QuarletPath;
using loader_test::RunProgram;
using loader_test::ScratchFolder;

// Usage counts as success: status 0, text on standard output, nothing on standard error. The
// comparison is exact, down to tabs and line ends.
TEST(LoaderCommandLine, NoArgumentsPrintsTheUsage) {
  auto run = RunProgram({QuarletPath()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "Arguments: -p <out-port> -c <hex-file>\n\nWhere:\n\t<out-port>\tis the device name of "
            "connected "
            "serial port\n\t\t\tor the handle number of an open serial device\n\n\t<hex-file>\tis "
            "the file name "
            "of user program to download\n\n");
  EXPECT_EQ(run.err, "");
}

// Runs the program once per table row and compares status, standard error and standard output
// exactly. A row reaches a later error only if its earlier arguments and files are good, which is
// why the port rows use the valid hex file.
TEST(LoaderCommandLine, ErrorsGiveTheirMessageAndExitCode) {
  ScratchFolder tmp;
  // The record's bytes add up to 01 + 01 + FE = 0x100, whose low byte is 0, so the checksum holds.
  std::string hex = tmp.Write("user.hex", ":0100000001FE\n:00000001FF\n");
  std::string bad = tmp.Write("bad.hex", "\n:0100000001FF\n");
  // Only the path is made; the file must not exist.
  std::string missing = tmp.File("missing.hex");
  std::string fifo = tmp.File("fifo");  // with no writer: opening it to read would wait
  // Stops the test on failure, since later rows depend on the pipe being there.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Spreads the options over lines with a blank line, extra spaces and a quoted path. The expected
  // status 5, naming the path without quotes, shows that both options were understood.
  std::string rsp = tmp.Write("args.rsp", "-p ttyQuarletNone\n\n  -c \"" + missing + "\"  \n");
  // Mind the order when adding rows: standard error comes before standard output.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
    std::string out;
  } const cases[] = {
      {{"-x"}, 1, "Error: unknown command line argument (-x)\n", ""},
      {{"-c", hex, "-p"}, 1, "Error: unknown command line argument (-p)\n", ""},
      {{"-pttyS0", "-c", hex}, 1, "Error: unknown command line argument (-pttyS0)\n", ""},
      {{"-p", "a", "-c", hex, "-c", hex}, 2, "Error: unexpected command option (-c)\n", ""},
      {{"-c", hex}, 3, "Error: missing command option { -p | -b }\n", ""},
      {{"-p", "", "-c", hex}, 3, "Error: missing command option { -p | -b }\n", ""},
      {{"-p", "ttyS0"}, 3, "Error: missing command option { -p | -b }\n", ""},
      {{"@" + tmp.File("none.rsp")},
       4,
       "Error: cannot open response file (" + tmp.File("none.rsp") + ")\n",
       ""},
      {{"@/dev/zero"}, 4, "Error: cannot open response file (/dev/zero)\n", ""},
      {{"@" + fifo}, 4, "Error: cannot open response file (" + fifo + ")\n", ""},
      {{"@" + rsp}, 5, "Error: cannot open input file (" + missing + ")\n", ""},
      // Only a regular file is read: a pipe is not waited for, a device not read.
      {{"-p", "ttyS0", "-c", fifo}, 5, "Error: cannot open input file (" + fifo + ")\n", ""},
      {{"-p", "ttyS0", "-c", "/dev/zero"}, 5, "Error: cannot open input file (/dev/zero)\n", ""},
      {{"-p", "ttyS0", "-c", bad},
       7,
       "Error: invalid checksum at line 2 in input file (" + bad + ")\n",
       ""},
      // The second port is the one used; a name without a folder is under /dev.
      {{"-p", "first", "word", "-p", "ttyQuarletNone", "-c", hex},
       10,
       "Error: cannot open target device (/dev/ttyQuarletNone)\n",
       "Open port 'ttyQuarletNone'...\n"},
      {{"-p", "/nonexistent/tty", "-c", hex},
       10,
       "Error: cannot open target device (/nonexistent/tty)\n",
       "Open port '/nonexistent/tty'...\n"},
      {{"-p", ":0", "-c", hex}, 10, "Error: cannot open target device (:0)\n", ""},
      {{"-p", ":abc", "-c", hex}, 10, "Error: cannot open target device (:abc)\n", ""},
      {{"-p", ":4294967296", "-c", hex},
       10,
       "Error: cannot open target device (:4294967296)\n",
       ""},
      {{"-p", ":900", "-c", hex}, 10, "Error: cannot open target device (:900)\n", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {QuarletPath()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto run = RunProgram(args);
    // Labels a failure with the row's first argument. Many rows share "-p", so the expected text
    // in the failure message is what tells them apart. The checks below do not abort, so the
    // remaining rows still run.
    std::string shown = c.args.empty() ? "" : c.args[0];
    EXPECT_EQ(run.status, c.status) << shown;
    EXPECT_EQ(run.err, c.err) << shown;
    EXPECT_EQ(run.out, c.out) << shown;
  }
}

}  // namespace
