// A small INI file: sections of key = value lines, read and written whole.
//
// Reading follows the usual profile-file rules: section and key names compare
// without regard to case, blanks around names and values are dropped, a value
// enclosed in a pair of equal quotes (' or ") is read without them, the first
// of two equal keys counts (the second is kept only to be listed), lines
// that are neither a section header nor hold a "=" are skipped. Writing puts CR LF line ends so the
// file reads the same on every system, and encloses in double quotes a value that begins or ends
// with a character the reading drops (blank, tab, CR, LF) or is itself enclosed in quotes, so that
// it reads back whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace obrenta {

class CIniFile {
 public:
  // Reads the file at path when it is a regular file of at most kMaxBytes,
  // never waiting on a pipe or a device; false (errno set: EINVAL for no
  // regular file, EFBIG for a larger one) and an empty file otherwise.
  bool Load(const std::string& path);
  static constexpr size_t kMaxBytes = 64u << 20;
  // Reads INI text.
  void Parse(std::string_view text);

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view defaultValue = {}) const;
  // The value read as a profile integer: a "0x" prefix means hexadecimal,
  // else decimal; reading stops at the first character that is no digit.
  int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
  // Every key = value line of the section as read, in the order of the file, also
  // the later ones of equal keys that the reading does not count.
  std::vector<std::pair<std::string, std::string>> Lines(std::string_view section) const;

  // Replaces the value of the key, or adds the key at the end of its section
  // (the section is added at the end of the file when it is missing).
  void SetString(std::string_view section, std::string_view key, std::string_view value);

  std::string Text() const;
  // Writes Text() to path, replacing the file; false (errno set, and the old
  // file kept) when that fails. A path that names no regular file (a folder,
  // a pipe, a device) is refused with ENODEV.
  bool Save(const std::string& path) const;

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::pair<std::string, std::string>> lines;  // entries and the repeated keys
  };
  Section* FindSection(std::string_view name);
  const Section* FindSection(std::string_view name) const;

  std::vector<Section> m_sections;
};

// The profile-integer reading of a text: optional sign, "0x" for hexadecimal.
int ParseProfileInt(std::string_view text);

}  // namespace obrenta
