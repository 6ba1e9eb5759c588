// The terminal pane's screen: what the received bytes show, as on a simple
// character terminal, and the bytes that typing and pasting send.
#pragma once

#include <array>
#include <deque>
#include <string>
#include <string_view>

namespace obrenta {

// The screen keeps at most this many lines; the oldest lines go first.
inline constexpr size_t kTerminalLines = 5000;
// A line holds at most this many characters; a character written beyond the
// last column goes to the start of the next line.
inline constexpr int kTerminalColumns = 1024;

class CTerminalScreen {
 public:
  CTerminalScreen() { Clear(); }

  // Shows bytes: NUL is ignored, BEL rings (counted in the result), BS moves
  // back one column without erasing, TAB blanks up to the next multiple of 8,
  // LF moves one line down keeping the column, CR goes to column 0, every
  // other byte overwrites the character at the cursor. Returns the number of
  // bells to ring.
  int Write(std::string_view bytes);
  // Everything cleared, cursor at line 0, column 0.
  void Clear();

  const std::deque<std::string>& Lines() const { return m_lines; }
  // How many of the oldest lines were dropped since the screen was made.
  size_t DroppedLines() const { return m_dropped; }
  // The whole text with CR LF between lines.
  std::string Text() const;
  int CursorLine() const { return m_line; }
  int CursorColumn() const { return m_column; }

 private:
  void PutChar(char c);
  void LineFeed();

  std::deque<std::string> m_lines;
  int m_line = 0;
  int m_column = 0;
  size_t m_dropped = 0;
};

// The bytes a paste sends: every CR LF becomes CR, then every other LF becomes CR.
std::string PasteBytes(std::string_view clipboardText);
// What the echo shows of bytes sent: every CR shown as CR LF.
std::string EchoOfSent(std::string_view sent);

// The speeds the terminal offers, in bits per second; 57600 after start.
inline constexpr std::array<int, 9> kTerminalSpeeds = {2400,  4800,  9600,  14400, 19200,
                                                       28800, 38400, 57600, 115200};
inline constexpr int kDefaultTerminalSpeed = 57600;

}  // namespace obrenta
