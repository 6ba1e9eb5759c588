/*
 * Turns a program's output bytes into lines of text with a cursor that overwrites what it stands
 * on, and converts the line ends of pasted and echoed text.
 */
#include "ide/core/terminal_screen.h"

#include <algorithm>

namespace obrenta {

void CTerminalScreen::Clear() {
  m_lines.assign(1, std::string());
  m_line = 0;
  m_column = 0;
}

void CTerminalScreen::PutChar(char c) {
  // A full line wraps when the next character arrives, so a CR in between still returns to the
  // same line. The column is zeroed first because LineFeed pads the new line up to it.
  if (m_column >= kTerminalColumns) {
    m_column = 0;
    LineFeed();
  }
  std::string& line = m_lines[static_cast<size_t>(m_line)];
  auto column = static_cast<size_t>(m_column);
  if (line.size() < column) line.resize(column, ' ');
  if (column < line.size())
    line[column] = c;
  else
    line += c;
  ++m_column;
}

void CTerminalScreen::LineFeed() {
  if (static_cast<size_t>(m_line) + 1 == m_lines.size()) {
    m_lines.emplace_back();
    if (m_lines.size() > kTerminalLines) {
      m_lines.pop_front();
      ++m_dropped;
      // Dropping the first line moves the others down by one index; the cursor follows, and
      // ++m_line below then lands on the new last line.
      --m_line;
    }
  }
  ++m_line;
  std::string& line = m_lines[static_cast<size_t>(m_line)];
  if (line.size() < static_cast<size_t>(m_column)) line.resize(static_cast<size_t>(m_column), ' ');
}

int CTerminalScreen::Write(std::string_view bytes) {
  int bells = 0;
  for (char c : bytes) {
    switch (c) {
      case '\0': break;
      case '\a': ++bells; break;
      case '\b':
        if (m_column > 0) --m_column;
        break;
      case '\t':
        // Stops are 8 columns apart: from column 3 it writes 5 spaces. The last stop is the
        // screen's edge, so a tab does not wrap.
        for (int next = std::min((m_column / 8 + 1) * 8, kTerminalColumns); m_column < next;)
          PutChar(' ');
        break;
      case '\n': LineFeed(); break;
      case '\r': m_column = 0; break;
      default: PutChar(c); break;
    }
  }
  return bells;
}

std::string CTerminalScreen::Text() const {
  std::string text;
  for (size_t i = 0; i < m_lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += m_lines[i];
  }
  return text;
}

std::string PasteBytes(std::string_view clipboardText) {
  std::string bytes;
  for (size_t i = 0; i < clipboardText.size(); ++i) {
    char c = clipboardText[i];
    if (c == '\r' && i + 1 < clipboardText.size() && clipboardText[i + 1] == '\n') ++i;
    // "a\r\nb\nc" becomes "a\rb\rc", one CR for each line end.
    bytes += c == '\n' ? '\r' : c;
  }
  return bytes;
}

std::string EchoOfSent(std::string_view sent) {
  std::string shown;
  for (char c : sent) {
    shown += c;
    if (c == '\r') shown += '\n';
  }
  return shown;
}

}  // namespace obrenta
