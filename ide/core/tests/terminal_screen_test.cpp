#include "ide/core/terminal_screen.h"

#include <gtest/gtest.h>

namespace obrenta {
namespace {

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
        EXPECT_EQ(screen.Lines(), c.lines) << c.name;
        EXPECT_EQ(screen.CursorLine(), c.line) << c.name;
        EXPECT_EQ(screen.CursorColumn(), c.column) << c.name;
    }
}

TEST(TerminalScreen, BellsTextAndClear) {
    CTerminalScreen screen;
    EXPECT_EQ(screen.Write("first\r\nsecond\a\r\nthird\a"), 2);  // bells show nothing
    EXPECT_EQ(screen.Text(), "first\r\nsecond\r\nthird");
    screen.Clear();
    EXPECT_EQ(screen.Lines(), (std::vector<std::string>{""}));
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
