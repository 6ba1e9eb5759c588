// Small helpers for the compiler's wide strings.
#pragma once

#include <string>
#include <string_view>

namespace Keelo {

// An 8-bit string of the ANSI code page (Latin-1 here) as a wide string; a
// null pointer gives the empty string.
std::wstring ToWString(const char* text);
std::wstring ToWString(std::string_view text);
// Decimal text of a number.
std::wstring IntToWString(long long value);

}  // namespace Keelo
