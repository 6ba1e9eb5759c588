// The console with scripted input: bytes are keys, in order, and the end of
// the input never blocks.
#include <gtest/gtest.h>

#include "simulator/tests/vm_test_support.h"

namespace drovin::test {
namespace {

TEST(Console, ScriptedBytesAreKeysInOrder) {
  ScriptedConsole io("ab\xE9");
  Console& c = io.console();
  EXPECT_FALSE(c.IsTerminal());
  EXPECT_TRUE(c.KeyWaiting());
  EXPECT_TRUE(c.KeyWaiting());  // looking does not take the key
  EXPECT_EQ(c.PollKey(), 'a');
  c.DiscardWaitingKeys();  // scripted keys are never dropped
  EXPECT_EQ(c.ReadKey(), 'b');
  EXPECT_EQ(c.ReadKey(), 0xE9);
  EXPECT_FALSE(c.KeyWaiting());
  EXPECT_EQ(c.PollKey(), -1);
  EXPECT_EQ(c.ReadKey(), -1);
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
