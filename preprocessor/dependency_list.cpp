#include "preprocessor/dependency_list.h"

namespace embrith {

namespace {

// A blank as a response file splits words at (the C locale's, but for the
// line feed, which ends the line).
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

bool HasBlank(const std::string& name) {
  for (char c : name)
    if (IsBlank(c) || c == '\n') return true;
  return false;
}

// Whether the driver would read the name, as a word of its own, as something
// else than a file: an option or a response file, or a pattern.
bool ReadAsOtherThanAFile(const std::string& name) {
  return name.starts_with('-') || name.starts_with('@') ||
         name.find_first_of("*?[") != std::string::npos;
}

// Whether a response file reads the name back from it in double quotes.
bool QuotesHold(const std::string& name) {
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\n') return false;
    if (name[i] == '"' && i + 1 < name.size() && IsBlank(name[i + 1])) return false;
  }
  return true;
}

std::string Escaped(const std::string& name) {
  std::string text;
  for (char c : name) {
    if (c == '\n') {
      text += "\\n";
      continue;
    }
    if (c == '\\' || c == '"') text += '\\';
    text += c;
  }
  return text;
}

// Undoes Escaped. False for a text that Escaped does not make: a double
// quote without its backslash, or a backslash before any other character
// than a backslash, a double quote or "n".
bool Unescaped(std::string_view text, std::string& name) {
  name.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') return false;
    if (text[i] != '\\') {
      name += text[i];
      continue;
    }
    const char next = ++i < text.size() ? text[i] : '\0';
    if (next != '\\' && next != '"' && next != 'n') return false;
    name += next == 'n' ? '\n' : next;
  }
  return true;
}

std::string_view WithoutCarriageReturn(std::string_view line) {
  return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
}

std::string NameOfLine(std::string_view line) {
  std::string name;
  if (ReadLiteralNameLine(line, name)) return name;
  line = WithoutCarriageReturn(line);
  if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
    return std::string(line.substr(1, line.size() - 2));
  return std::string(line);
}

}  // namespace

std::string NameLine(const std::string& name) {
  const bool special = ReadAsOtherThanAFile(name);
  if (!special && !HasBlank(name) && !name.starts_with('"')) return name;
  if (!special && QuotesHold(name)) return "\"" + name + "\"";
  return "\"" + Escaped(name) + "\" ";
}

bool ReadLiteralNameLine(std::string_view line, std::string& name) {
  line = WithoutCarriageReturn(line);
  if (line.size() < 3 || line.front() != '"' || !line.ends_with("\" ")) return false;
  return Unescaped(line.substr(1, line.size() - 3), name);
}

std::string DependencyListText(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += NameLine(name) + '\n';
  return text;
}

std::vector<std::string> DependencyListNames(std::string_view text) {
  std::vector<std::string> names;
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) end = text.size();
    if (end > 0) names.push_back(NameOfLine(text.substr(0, end)));
    text.remove_prefix(end == text.size() ? end : end + 1);
  }
  return names;
}

}  // namespace embrith
