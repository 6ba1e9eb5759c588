#include "ide/core/output_lines.h"

#include <gtest/gtest.h>

namespace obrenta {
namespace {

TEST(SourcePlace, DiagnosticForms) {
  struct Case {
    const char* text;
    bool found;
    const char* file;
    int line;
    int column;
  } cases[] = {
      {"\"main.c\":12:5: error E012 -- undeclared\r\n", true, "main.c", 12, 5},
      {"\"src/a b.c\":3:1: warning W002 -- x", true, "src/a b.c", 3, 1},
      {"/work/a.c:7: some text\r\n", true, "/work/a.c", 7, 1},
      {"a.c:7:x", true, "a.c", 7, 1},      // no number after the colon: column 1
      {"a.c: 42 :9", true, "a.c", 42, 1},  // a blank before the colon: no column
      {"a.c:-3:2", true, "a.c", -3, 2},
      {"a.c:zz", true, "a.c", 0, 1},
      {"a.c::4", true, "a.c", 0, 4},
      {"a.c:99999999999:2", true, "a.c", 2147483647, 2},
      // A quoted name as the compiler writes one of any bytes.
      {"\"p\\\":3:4: d/z.c\":1:5: syntax error S001 -- x", true, "p\":3:4: d/z.c", 1, 5},
      {"\"a\\\\b\\n\\r\\\".c\":2:3: error E001 -- x", true, "a\\b\n\r\".c", 2, 3},
      {"\"C:\\work\\a.c\":7:1: x", true, "C:\\work\\a.c", 7, 1},  // other escapes stay
      {"\"p\\\":3:4", false, "", 0, 0},       // the quote is escaped: no closing one
      {"\"main.c\" :12:5", false, "", 0, 0},  // a blank after the quoted name
      {"\"main.c", false, "", 0, 0},
      {"-- Build failed --", false, "", 0, 0},
      {"linker error L001 -- x", false, "", 0, 0},
      {"a:1", false, "", 0, 0},  // shorter than 4 characters
  };
  for (const auto& c : cases) {
    auto place = ParseSourcePlace(c.text);
    ASSERT_EQ(place.has_value(), c.found) << c.text;
    if (!place) continue;
    EXPECT_EQ(place->file, c.file) << c.text;
    EXPECT_EQ(place->line, c.line) << c.text;
    EXPECT_EQ(place->column, c.column) << c.text;
  }
}

}  // namespace
}  // namespace obrenta
