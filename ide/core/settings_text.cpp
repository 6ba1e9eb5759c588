#include "ide/core/settings_text.h"

#include <algorithm>
#include <cstring>

namespace obrenta {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool NameNeedsEscape(char c) {
  return static_cast<unsigned char>(c) < 127 && !IsAlnum(c) && !std::strchr("@_/-!.*%()", c);
}

// The escape of a character that may not stand for itself in a name or a
// value (a line end, a tab, a NUL byte); 0 for any other.
char EscapeLetter(char c) {
  switch (c) {
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    case '\0': return '0';
    default: return 0;
  }
}

// The character an escape letter stands for in a name; any other character
// after a backslash stands for itself.
char UnescapedNameChar(char c) {
  switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case '0': return '\0';
    default: return c;
  }
}

// A name as written: line ends, tabs and NUL bytes by their escape letters,
// every other ASCII character that is no letter, digit or one of
// "@_/-!.*%()" after a backslash, and the first byte of a name that begins
// like a UTF-8 byte-order mark after one too (the mark at the start of the
// file is skipped).
std::string EscapedName(std::string_view name) {
  std::string out;
  if (name.starts_with(kUtf8Mark)) out += '\\';
  for (char c : name) {
    if (char letter = EscapeLetter(c)) {
      out += '\\';
      out += letter;
      continue;
    }
    if (NameNeedsEscape(c)) out += '\\';
    out += c;
  }
  return out;
}

// A name as written: each backslash takes the character after it, an escape
// letter standing for its character.
std::string UnescapedName(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) break;
    out += UnescapedNameChar(text[i]);
  }
  return out;
}

// The name without the white space after it; white space after a backslash
// belongs to the name.
std::string_view WithoutSpaceAfter(std::string_view name) {
  size_t end = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const bool escaped = name[i] == '\\';  // the escaped character counts, white space or not
    if (escaped) ++i;
    if (escaped || !IsSpace(name[i])) end = std::min(i + 1, name.size());
  }
  return name.substr(0, end);
}

std::string EscapedValue(std::string_view value) {
  if (value.empty()) return {};
  bool quote = IsSpace(value.front()) || IsSpace(value.back()) || value.front() == '"';
  std::string out = quote ? "\"" : "";
  for (char c : value) {
    if (char letter = EscapeLetter(c)) {
      out += '\\';
      out += letter;
    } else if (c == '\\' || (c == '"' && quote)) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  if (quote) out += '"';
  return out;
}

// A value as written; false when it is damaged (a lone backslash at its end,
// a quote inside a quoted value), the rest being read all the same.
bool ReadValue(std::string_view text, std::string& out) {
  bool whole = true;
  bool quoted = !text.empty() && text.front() == '"';
  for (size_t i = quoted ? 1 : 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      if (++i == text.size()) return false;
      // An unknown escape stands for nothing.
      if (text[i] == '\\' || text[i] == '"' || UnescapedNameChar(text[i]) != text[i])
        out += UnescapedNameChar(text[i]);
    } else if (c != '"' || !quoted) {
      out += c;
    } else if (i != text.size() - 1) {
      whole = false;
    }
  }
  return whole;
}

// A line written back as it was read: the reader drops one CR before the
// line's end, so a line that ends with a CR gets one more.
std::string LineAsRead(std::string_view line) {
  std::string text(line);
  if (line.ends_with('\r')) text += '\r';
  return text + '\n';
}

std::string_view SkipSpace(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  return text;
}

// The end of a name that runs to one of the stop characters, a backslash
// taking the character after it.
size_t NameEnd(std::string_view text, char stop) {
  size_t i = 0;
  while (i < text.size() && text[i] != stop) i += text[i] == '\\' ? 2 : 1;
  return i < text.size() ? i : std::string_view::npos;
}

class CParser {
 public:
  SettingsRead Parse(std::string_view bytes) {
    if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) bytes.remove_prefix(kUtf8Mark.size());
    while (!bytes.empty()) {
      size_t lf = bytes.find('\n');
      std::string_view line = bytes.substr(0, lf);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!ReadLine(line)) ++m_read.badLines;
      if (lf == std::string_view::npos) break;
      bytes.remove_prefix(lf + 1);
    }
    return std::move(m_read);
  }

 private:
  bool ReadLine(std::string_view line) {
    if (line.find('\0') != std::string_view::npos) return false;
    const std::string_view asRead = line;
    std::string_view text = SkipSpace(line);
    if (text.empty()) return true;
    if (text.front() == ';' || text.front() == '#') {
      m_read.comments.push_back({m_group, std::string(line)});
      return true;
    }
    line = text;
    if (line.front() == '[') {
      if (!ReadGroup(line.substr(1))) return false;
      m_read.lines.groups.emplace(m_group, asRead);
      return true;
    }
    size_t eq = NameEnd(line, '=');
    if (eq == std::string_view::npos) return false;
    SettingsEntry entry{m_group, UnescapedName(WithoutSpaceAfter(line.substr(0, eq))), {}};
    bool whole = ReadValue(SkipSpace(line.substr(eq + 1)), entry.value);
    if (entry.key.empty()) return false;  // a line "=value" names no setting
    for (SettingsEntry& known : m_read.entries)
      if (known.group == entry.group && known.key == entry.key) {
        known.value = std::move(entry.value);  // the last one counts
        return false;
      }
    if (whole) m_read.lines.entries[{entry.group, entry.key}] = {entry.value, std::string(asRead)};
    m_read.entries.push_back(std::move(entry));
    return whole;
  }

  bool ReadGroup(std::string_view text) {
    size_t close = NameEnd(text, ']');
    if (close == std::string_view::npos) return false;
    m_group = UnescapedName(text.substr(0, close));
    while (!m_group.empty() && m_group.front() == '/') m_group.erase(0, 1);
    std::string_view rest = SkipSpace(text.substr(close + 1));
    return rest.empty() || rest.front() == ';' || rest.front() == '#';
  }

  SettingsRead m_read;
  std::string m_group;
};

}  // namespace

SettingsRead ParseSettingsText(std::string_view bytes) { return CParser().Parse(bytes); }

std::string SettingsText(const std::vector<SettingsEntry>& entries,
                         const std::vector<SettingsComment>& comments,
                         const SettingsLines& asRead) {
  std::string text;
  auto commentsOf = [&](const std::string& group) {
    for (const SettingsComment& comment : comments)
      if (comment.group == group) text += LineAsRead(comment.line);
  };
  commentsOf("");
  const std::string* group = nullptr;
  for (const SettingsEntry& entry : entries) {
    if (!group ? !entry.group.empty() : entry.group != *group) {
      auto header = asRead.groups.find(entry.group);
      text += header != asRead.groups.end() ? LineAsRead(header->second)
                                            : "[" + EscapedName(entry.group) + "]\n";
      commentsOf(entry.group);
    }
    group = &entry.group;
    auto line = asRead.entries.find({entry.group, entry.key});
    if (line != asRead.entries.end() && line->second.value == entry.value)
      text += LineAsRead(line->second.text);
    else
      text += EscapedName(entry.key) + "=" + EscapedValue(entry.value) + "\n";
  }
  return text;
}

}  // namespace obrenta
