#include "ide/core/output_lines.h"

#include <climits>

namespace obrenta {

namespace {

// Reads a decimal number as the C library's conversion to int does (white
// space, sign, digits); values beyond int are clamped. Advances text past it.
int ReadDecimal(std::string_view& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t digitsStart = i;
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
  if (i == digitsStart) {
    return 0;  // nothing read: the text stays where it was
  }
  text.remove_prefix(i);
  if (value > INT_MAX)
    value = negative ? -static_cast<long long>(INT_MAX) - 1 : INT_MAX;
  else if (negative)
    value = -value;
  return static_cast<int>(value);
}

// The name in the double quotes that open the text, as the compiler quotes
// it: \\, \", \n and \r stand for a backslash, a double quote, a line feed
// and a carriage return, and a backslash before any other character is
// itself. Advances text past the closing quote; false without one.
bool ReadQuotedName(std::string_view& text, std::string& name) {
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '"') {
      text.remove_prefix(i + 1);
      return true;
    }
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text[i] != '\\' || (next != '\\' && next != '"' && next != 'n' && next != 'r')) {
      name += text[i];
      continue;
    }
    name += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    ++i;
  }
  return false;
}

}  // namespace

std::optional<SourcePlace> ParseSourcePlace(std::string_view text) {
  if (text.size() < 4) return std::nullopt;
  SourcePlace place;
  std::string_view rest;
  if (text[0] == '"') {
    rest = text;
    if (!ReadQuotedName(rest, place.file) || rest.empty() || rest[0] != ':') return std::nullopt;
    rest.remove_prefix(1);
  } else {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    place.file = text.substr(0, colon);
    rest = text.substr(colon + 1);
  }
  place.line = ReadDecimal(rest);
  if (!rest.empty() && rest[0] == ':') {
    rest.remove_prefix(1);
    std::string_view number = rest;
    int column = ReadDecimal(rest);
    if (rest.size() != number.size())  // only digits name a column
      place.column = column;
  }
  return place;
}

}  // namespace obrenta
