/*
 * Parses INI text into sections held in memory, answers lookups from them and writes them back as
 * text. Each section keeps two lists: entries, with one value for each key, serves lookups,
 * changes and writing, while lines records what was read, repeated keys included. Parsing trims a
 * value before it takes off quotes, and writing adds quotes where that would lose something, so
 * the two must change together. Lookups go through FindSection and compare names without regard to
 * case.
 */
#include "ide/core/ini_file.h"

#include <cstdint>

#include "ide/core/text_util.h"
#include "platform/regular_file.h"
#include "platform/user_files.h"

namespace obrenta {

namespace {

bool IsQuote(char c) { return c == '"' || c == '\''; }

// A value enclosed in a pair of equal quotes is read without them; so a value
// that begins or ends with a character the reader trims (a blank, a tab, CR
// or LF), or is itself enclosed in quotes, is written enclosed in double quotes.
std::string_view Unquoted(std::string_view value) {
  // The least size of 2 keeps a lone quote character from counting as its own pair.
  if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

std::string Quoted(const std::string& value) {
  // A value already in quotes gets a second pair, because reading takes off just one: "a" is
  // written as ""a"" and comes back as "a" with its quotes.
  bool quote = !value.empty() &&
               (IsTrimmed(value.front()) || IsTrimmed(value.back()) || Unquoted(value) != value);
  return quote ? "\"" + value + "\"" : value;
}

}  // namespace

bool CIniFile::Load(const std::string& path) {
  // Cleared here as well as in Parse, which is not reached when the read fails.
  m_sections.clear();
  std::string text;
  if (!pelmora::ReadRegularFile(path, kMaxBytes, text)) return false;
  Parse(text);
  return true;
}

void CIniFile::Parse(std::string_view text) {
  m_sections.clear();
  // Points into m_sections, whose elements may move when a section is added, so it is set anew
  // after each push_back.
  Section* current = nullptr;
  for (std::string_view line : SplitLines(text)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // A header without its closing bracket takes the rest of the line as its name; text after
      // the bracket is ignored.
      std::string_view name = Trim(
          line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
      // A section name that comes again continues the first section, so the keys of both are
      // merged.
      current = FindSection(name);
      if (!current) {
        m_sections.push_back({std::string(name), {}, {}});
        current = &m_sections.back();
      }
      continue;
    }
    // The first "=" splits the line, so a value may hold more of them: "A=b=c" gives key A and
    // value "b=c". Lines before the first header belong to no section and are dropped.
    size_t eq = line.find('=');
    if (!current || eq == std::string_view::npos) continue;
    std::string_view key = Trim(line.substr(0, eq));
    std::string_view value = Unquoted(Trim(line.substr(eq + 1)));
    bool known = false;
    for (const auto& entry : current->entries) known = known || EqualNoCase(entry.first, key);
    if (!known) current->entries.emplace_back(std::string(key), std::string(value));
    current->lines.emplace_back(std::string(key), std::string(value));
  }
}

CIniFile::Section* CIniFile::FindSection(std::string_view name) {
  for (auto& section : m_sections)
    if (EqualNoCase(section.name, name)) return &section;
  return nullptr;
}

const CIniFile::Section* CIniFile::FindSection(std::string_view name) const {
  // The cast is sound because the other overload changes nothing; the result is const again.
  return const_cast<CIniFile*>(this)->FindSection(name);
}

std::optional<std::string> CIniFile::Get(std::string_view section, std::string_view key) const {
  if (const Section* s = FindSection(section))
    for (const auto& entry : s->entries)
      if (EqualNoCase(entry.first, key)) return entry.second;
  // No value means the key is missing; a key with nothing after its "=" gives an empty string
  // instead.
  return std::nullopt;
}

std::string CIniFile::GetString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  auto value = Get(section, key);
  return value ? *value : std::string(defaultValue);
}

int CIniFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
  auto value = Get(section, key);
  // The default stands in only for a missing key: a value without digits reads as 0.
  return value ? ParseProfileInt(*value) : defaultValue;
}

std::vector<std::pair<std::string, std::string>> CIniFile::Lines(std::string_view section) const {
  const Section* s = FindSection(section);
  return s ? s->lines : std::vector<std::pair<std::string, std::string>>();
}

void CIniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
  Section* s = FindSection(section);
  if (!s) {
    m_sections.push_back({std::string(section), {}, {}});
    s = &m_sections.back();
  }
  // Only entries changes, so Lines goes on giving what was read. An existing key keeps its place
  // and its spelling.
  for (auto& entry : s->entries)
    if (EqualNoCase(entry.first, key)) {
      entry.second = value;
      return;
    }
  s->entries.emplace_back(std::string(key), std::string(value));
}

// Built from entries alone: comments, skipped lines and the later ones of equal keys are not
// written.
std::string CIniFile::Text() const {
  std::string text;
  for (const auto& section : m_sections) {
    text += "[" + section.name + "]\r\n";
    for (const auto& entry : section.entries)
      text += entry.first + "=" + Quoted(entry.second) + "\r\n";
  }
  return text;
}

bool CIniFile::Save(const std::string& path) const {
  return pelmora::ReplaceFileWhole(path, Text(), pelmora::FileSync::kToDisk,
                                   pelmora::WhereNoNewFile::kWriteInPlace,
                                   pelmora::OtherNames::kKeepOld,
                                   pelmora::NoRegularFile::kRefuse);
}

int ParseProfileInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint32_t base = 10;
  // The prefix is looked for after the sign, so "-0x10" gives -16.
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  uint32_t value = 0;  // wraps at 32 bits like the system's own reading
  for (; i < text.size(); ++i) {
    int digit = HexDigitValue(text[i]);
    // The base check ends a decimal number at a letter: "12ab" gives 12, while "0x12ab" reads all
    // four digits.
    if (digit < 0 || static_cast<uint32_t>(digit) >= base) break;
    value = value * base + static_cast<uint32_t>(digit);
  }
  // Negated while unsigned, where wrapping is defined, so "-2147483648" gives the least int;
  // "0xFFFFFFFF" gives -1.
  return static_cast<int>(negative ? 0u - value : value);
}

}  // namespace obrenta
