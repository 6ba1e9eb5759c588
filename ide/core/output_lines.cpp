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

}  // namespace

std::optional<SourcePlace> ParseSourcePlace(std::string_view text) {
  if (text.size() < 4) return std::nullopt;
  SourcePlace place;
  std::string_view rest;
  if (text[0] == '"') {
    size_t close = text.find('"', 1);
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
      return std::nullopt;
    place.file = text.substr(1, close - 1);
    rest = text.substr(close + 2);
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
