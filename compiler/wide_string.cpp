#include "compiler/wide_string.h"

#include <iterator>

#include "platform/text.h"

namespace Keelo {

std::wstring ToWString(const char* text) {
  return text ? pelmora::WidenAnsi(text) : std::wstring();
}

std::wstring ToWString(std::string_view text) { return pelmora::WidenAnsi(text); }

// Written out rather than through std::to_wstring, which formats with
// swprintf: block scope and case label names are made by the thousand.
std::wstring IntToWString(long long value) {
  wchar_t digits[24];
  int n = 0;
  unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  do {
    digits[n++] = static_cast<wchar_t>(L'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (value < 0) digits[n++] = L'-';
  return std::wstring(std::make_reverse_iterator(digits + n), std::make_reverse_iterator(digits));
}

}  // namespace Keelo
