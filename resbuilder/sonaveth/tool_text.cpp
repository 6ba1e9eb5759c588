/*
 * Text and file helpers for the command line tools. ParseNumber and AddressText belong together:
 * what AddressText writes, ParseNumber reads back to the same value. SplitWords and Trim share one
 * set of blanks, and the file functions pass their work on to the platform layer.
 */
#include "resbuilder/sonaveth/tool_text.h"

#include <cstdio>

#include "platform/regular_file.h"
#include "platform/user_files.h"

namespace sonaveth {

bool ParseNumber(const std::string& text, uint32_t& value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  const bool hex = text.back() == 'h' || text.back() == 'H';
  const std::string digits = hex ? text.substr(0, text.size() - 1) : text;
  uint64_t result = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    // The range check after each digit keeps result within 32 bits before the next step, so the
    // 64-bit product cannot wrap however long the text is.
    result = result * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    if (result > 0xFFFFFFFFu) return false;
  }
  if (digits.empty()) return false;
  // Set only on success; a refused text leaves the caller's value alone.
  value = static_cast<uint32_t>(result);
  return true;
}

std::string AddressText(uint32_t address) {
  char text[16];
  // Six digits are the least, not the most: a full 32-bit address takes eight and still fits.
  std::snprintf(text, sizeof text, "%06Xh", address);
  // A leading letter would not read back as a number: 0A00000h, not A00000h.
  return text[0] > '9' ? std::string("0") + text : std::string(text);
}

std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  for (size_t start = line.find_first_not_of(kBlanks); start != std::string::npos;) {
    const size_t end = line.find_first_of(kBlanks, start);
    // For the last word end is npos; the count is then larger than what remains, and substr stops
    // at the end of the line.
    words.push_back(line.substr(start, end - start));
    start = end == std::string::npos ? end : line.find_first_not_of(kBlanks, end);
  }
  return words;
}

std::string Trim(const std::string& line) {
  const size_t first = line.find_first_not_of(kBlanks);
  // Without this return a blank line would make substr throw, as npos lies past its end.
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
}

bool ReadWholeFile(const std::string& path, std::string& contents, size_t limit) {
  // Only a regular file has an end: a device or a pipe could be read forever.
  return pelmora::ReadRegularFile(path, limit, contents);
}

bool WriteWholeFile(const std::string& path, const std::vector<std::string_view>& pieces) {
  return pelmora::ReplaceFileWhole(path, pieces, pelmora::FileSync::kNone);
}

int Fail(const char* tool, const std::string& message) {
  const std::string line = std::string(tool) + ": " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return 1;
}

}  // namespace sonaveth
