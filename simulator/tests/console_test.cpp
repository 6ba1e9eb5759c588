// The console with scripted input: bytes are keys, in order, and the end of
// the input never blocks.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "simulator/tests/vm_test_support.h"
#include "test_support/child_process.h"

namespace drovin::test {
namespace {

TEST(Console, ScriptedBytesAreKeysInOrder) {
  ScriptedConsole io("ab\xE9");
  Console& c = io.console();
  EXPECT_FALSE(c.IsTerminal());
  EXPECT_EQ(c.PollKey(), 'a');
  c.DiscardWaitingKeys();  // scripted keys are never dropped
  EXPECT_EQ(c.ReadKey(), 'b');
  EXPECT_EQ(c.ReadKey(), 0xE9);
  EXPECT_EQ(c.PollKey(), -1);
  EXPECT_EQ(c.ReadKey(), -1);
}

// Outside a run Q is a key like any other: it answers a prompt.
TEST(Console, OutsideARunQIsAKey) {
  ScriptedConsole io("Qq");
  EXPECT_EQ(io.console().ReadKey(), 'Q');
  EXPECT_EQ(io.console().PollKey(), 'q');
}

// During a run the look sees a Q behind other keys; the program still gets
// those keys in order, then no key at all once the Q is next. The keys up
// to the Q end with the run; what follows it is the next prompt's.
TEST(Console, DuringARunQEndsItBehindOtherKeys) {
  ScriptedConsole io("ab1\nq\xD1z");
  Console& c = io.console();
  c.StartRun();
  EXPECT_TRUE(c.QuitKeyWaiting());
  EXPECT_EQ(c.PollKey(), 'a');
  EXPECT_EQ(c.ReadKey(), 'b');
  std::string line;
  EXPECT_TRUE(c.ReadLine(line));
  EXPECT_EQ(line, "1");
  EXPECT_FALSE(c.QuitKeyMet());
  EXPECT_EQ(c.PollKey(), -1);
  EXPECT_TRUE(c.QuitKeyMet());
  EXPECT_EQ(c.ReadKey(), -1);
  EXPECT_FALSE(c.ReadLine(line));
  c.EndRun(true);
  EXPECT_EQ(c.ReadKey(), 0xD1);  // an accented letter, the Q's code with bit 7 set
  EXPECT_EQ(c.ReadKey(), 'z');
}

TEST(Console, ARunEndedAtQDropsTheKeysBeforeIt) {
  ScriptedConsole io("xyQz");
  Console& c = io.console();
  c.StartRun();
  EXPECT_TRUE(c.QuitKeyWaiting());
  c.EndRun(true);
  EXPECT_EQ(c.ReadKey(), 'z');
}

// A run that ends by itself leaves the keys it did not read, a Q among them.
TEST(Console, ARunEndedOtherwiseKeepsItsKeys) {
  ScriptedConsole io("xQ");
  Console& c = io.console();
  c.StartRun();
  EXPECT_TRUE(c.QuitKeyWaiting());
  c.EndRun(false);
  EXPECT_EQ(c.ReadKey(), 'x');
  EXPECT_EQ(c.ReadKey(), 'Q');
}

// Waits (10 s at most) until input is ready on the descriptor.
bool InputReady(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 10000) == 1;
}

// At a terminal the run loop consumes the keys the program leaves unread:
// a key still waiting at the look after the one that found it is dropped.
TEST(Console, AtATerminalAKeyLeftUnreadForALookIsDropped) {
  const pelmora::test::PseudoTerminal pty = pelmora::test::OpenPseudoTerminal();
  ASSERT_GE(pty.terminal, 0);
  std::FILE* sink = std::fopen("/dev/null", "w");
  ASSERT_NE(sink, nullptr);
  {
    Console c(pty.terminal, sink, sink);
    ASSERT_TRUE(c.IsTerminal());
    c.StartRun();
    ASSERT_EQ(write(pty.master, "ab", 2), 2);
    ASSERT_TRUE(InputReady(pty.terminal));
    EXPECT_FALSE(c.QuitKeyWaiting());
    EXPECT_EQ(c.PollKey(), 'a');  // taken by the program in time
    EXPECT_FALSE(c.QuitKeyWaiting());
    ASSERT_EQ(write(pty.master, "c", 1), 1);
    ASSERT_TRUE(InputReady(pty.terminal));
    EXPECT_EQ(c.PollKey(), 'c');  // b is gone
    c.EndRun(false);
  }
  std::fclose(sink);
  close(pty.terminal);
  close(pty.master);
}

TEST(Console, ReadsLines) {
  ScriptedConsole io("x300\r\n\nlast");
  Console& c = io.console();
  EXPECT_EQ(c.ReadKey(), 'x');
  std::string line;
  EXPECT_TRUE(c.ReadLine(line));
  EXPECT_EQ(line, "300");
  EXPECT_TRUE(c.ReadLine(line));
  EXPECT_EQ(line, "");
  EXPECT_TRUE(c.ReadLine(line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(c.ReadLine(line));
}

TEST(Console, ErrorsFollowTheOutputSoFar) {
  ScriptedConsole io;
  io.console().Printf("%d-", 1);
  io.console().Write(std::string_view("a\0b", 3));
  io.console().Error("bad %s\n", "thing");
  EXPECT_EQ(io.Out(), std::string("1-a\0b", 5));
  EXPECT_EQ(io.Err(), "bad thing\n");
}

}  // namespace
}  // namespace drovin::test
