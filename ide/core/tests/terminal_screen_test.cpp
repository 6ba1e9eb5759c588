#include "ide/core/terminal_screen.h"

#include <gtest/gtest.h>

namespace obrenta {
namespace {

std::vector<std::string> LinesOf(const CTerminalScreen& screen) {
  return {screen.Lines().begin(), screen.Lines().end()};
}

struct ScreenCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  int line;
  int column;
};

TEST(TerminalScreen, ReceivedBytes) {
  ScreenCase cases[] = {
      {"CR overwrites", "AB\rC", {"CB"}, 0, 1},
      {"LF keeps the column", "A\nB", {"A", " B"}, 1, 2},
      {"tab blanks to the next stop", "abc\t", {"abc     "}, 0, 8},
      {"tab over text", "0123456789\r12\t", {"12      89"}, 0, 8},
      {"tab at a stop", "01234567\t", {"01234567        "}, 0, 16},
      {"backspace at column 0", "\b", {""}, 0, 0},
      {"backspace does not erase", "ab\bc", {"ac"}, 0, 2},
      {"NUL ignored", std::string("a\0b", 3), {"ab"}, 0, 2},
      {"CR LF", "one\r\ntwo\r\n", {"one", "two", ""}, 2, 0},
      {"LF onto a longer line", "long line\r\n\x1b", {"long line", "\x1b"}, 1, 1},
  };
  for (const auto& c : cases) {
    CTerminalScreen screen;
    EXPECT_EQ(screen.Write(c.bytes), 0) << c.name;
    EXPECT_EQ(LinesOf(screen), c.lines) << c.name;
    EXPECT_EQ(screen.CursorLine(), c.line) << c.name;
    EXPECT_EQ(screen.CursorColumn(), c.column) << c.name;
  }
}

// At the bounds: a character beyond the last column starts the next line, a
// tab stops at the last column, and the oldest lines go.
TEST(TerminalScreen, StaysWithinItsColumnsAndLines) {
  const std::string full(kTerminalColumns, 'x');
  ScreenCase cases[] = {
      {"last column filled", full, {full}, 0, kTerminalColumns},
      {"one more wraps", full + "y", {full, "y"}, 1, 1},
      {"tab stops at the end",
       std::string(kTerminalColumns - 3, 'x') + "\t\tz",
       {std::string(kTerminalColumns - 3, 'x') + "   ", "z"},
       1,
       1},
      {"LF pads to the last column at most",
       full + "\n",
       {full, std::string(kTerminalColumns, ' ')},
       1,
       kTerminalColumns},
  };
  for (const auto& c : cases) {
    CTerminalScreen screen;
    screen.Write(c.bytes);
    EXPECT_EQ(LinesOf(screen), c.lines) << c.name;
    EXPECT_EQ(screen.CursorLine(), c.line) << c.name;
    EXPECT_EQ(screen.CursorColumn(), c.column) << c.name;
  }

  CTerminalScreen screen;
  for (size_t i = 0; i < kTerminalLines + 10; ++i)
    screen.Write("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(screen.Lines().size(), kTerminalLines);
  EXPECT_EQ(screen.DroppedLines(), 11u);
  EXPECT_EQ(screen.Lines().front(), "line 11");
  EXPECT_EQ(screen.CursorLine(), static_cast<int>(kTerminalLines) - 1);
  screen.Write("\b\rend");  // the screen still works as before at the bound
  EXPECT_EQ(screen.Lines().back(), "end");
}

// A long line and then a flood of line feeds (a wrong speed on the serial
// line) once grew the text with the square of the bytes received.
TEST(TerminalScreen, FloodOfLineFeedsAfterALongLineStaysBounded) {
  CTerminalScreen screen;
  screen.Write(std::string(20000, 'a'));
  screen.Write(std::string(20000, '\n'));
  size_t characters = 0;
  for (const std::string& line : screen.Lines()) characters += line.size();
  EXPECT_LE(screen.Lines().size(), kTerminalLines);
  EXPECT_LE(characters, kTerminalLines * kTerminalColumns);
  EXPECT_EQ(screen.CursorColumn(), 20000 % kTerminalColumns);
  EXPECT_EQ(screen.Lines().back(), std::string(20000 % kTerminalColumns, ' '));
}

TEST(TerminalScreen, BellsTextAndClear) {
  CTerminalScreen screen;
  EXPECT_EQ(screen.Write("first\r\nsecond\a\r\nthird\a"), 2);  // bells show nothing
  EXPECT_EQ(screen.Text(), "first\r\nsecond\r\nthird");
  screen.Clear();
  EXPECT_EQ(LinesOf(screen), (std::vector<std::string>{""}));
  EXPECT_EQ(screen.CursorLine(), 0);
  EXPECT_EQ(screen.CursorColumn(), 0);
}

TEST(TerminalScreen, PasteAndEcho) {
  EXPECT_EQ(PasteBytes("one\r\ntwo\nthree\r"), "one\rtwo\rthree\r");
  EXPECT_EQ(EchoOfSent("a\rb"), "a\r\nb");
  CTerminalScreen screen;
  screen.Write(EchoOfSent("\r"));  // Enter with echo on shows a new line
  EXPECT_EQ(screen.CursorLine(), 1);
  EXPECT_EQ(kDefaultTerminalSpeed, 57600);
}

}  // namespace
}  // namespace obrenta
