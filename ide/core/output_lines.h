// The source place that a diagnostic line of the Output pane names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace obrenta {

// A source place named by an output line.
struct SourcePlace {
  std::string file;
  int line = 0;    // as written (1 is the first line)
  int column = 1;  // as written, 1 when the line names none
};

// The place a line names: a file name in double quotes followed by a colon
// (inside the quotes \\, \", \n and \r stand for a backslash, a double
// quote, a line feed and a carriage return, as the compiler writes a name of
// any bytes), or a bare name up to the first colon; then a decimal line number (leading
// white space and a sign allowed, 0 without digits) and, when a colon follows
// it directly, the column given by the number after that colon (1 when no
// number follows). None when the line names no file that way (lines
// shorter than 4 characters included). Whether the file exists is for the
// caller to see.
std::optional<SourcePlace> ParseSourcePlace(std::string_view lineText);

}  // namespace obrenta
