// Reading numbers from text as the module's C library does, with its 32-bit long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace drovin {

struct ParsedNumber {
  bool negative = false;
  bool overflow = false;  // the magnitude does not fit 32 bits
  uint32_t magnitude = 0;
  std::size_t end = 0;  // where conversion stopped; 0 when nothing was converted
};

// The text of a number as strtol and strtoul read it: blanks, a sign, a base
// prefix ("0x" for base 0 or 16, "0" for base 0), digits. A base other than 0
// and 2 to 36 converts nothing.
ParsedNumber ParseNumber(std::string_view text, int base);

// As strtol: out of range saturates at the 32-bit long limits.
int32_t ToLong(const ParsedNumber& number);

// As strtoul: out of range saturates at 0xFFFFFFFF; a minus sign negates.
uint32_t ToUnsignedLong(const ParsedNumber& number);

}  // namespace drovin
