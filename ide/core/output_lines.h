// The Output pane's logic: which lines it shows, and the source place that a
// diagnostic line names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace obrenta {

// The lines the Output pane shows. A line that begins with "\r" replaces the
// last line shown (on an empty pane it becomes the first one); trailing white
// space is dropped from every line.
class COutputText {
 public:
  void AppendLine(std::string_view line);
  void Clear() { m_lines.clear(); }
  const std::vector<std::string>& Lines() const { return m_lines; }

 private:
  std::vector<std::string> m_lines;
};

// A source place named by an output line.
struct SourcePlace {
  std::string file;
  int line = 0;    // as written (1 is the first line)
  int column = 1;  // as written, 1 when the line names none
};

// The place a line names: a file name in double quotes followed by a colon,
// or a bare name up to the first colon; then a decimal line number (leading
// white space and a sign allowed, 0 without digits) and, when a colon follows
// it directly, the column given by the number after that colon (1 when no
// number follows). None when the line names no file that way (lines
// shorter than 4 characters included). Whether the file exists is for the
// caller to see.
std::optional<SourcePlace> ParseSourcePlace(std::string_view lineText);

}  // namespace obrenta
