// Number conversion with the module's 32-bit long.
#include "simulator/library_stubs_number.h"

#include <limits>

namespace drovin {

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Value of a digit or letter in bases up to 36; 36 for anything else.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // 36 is not below any base ParseNumber accepts, so its digit loop stops at such a character
  // without a separate test.
  return 36;
}

}  // namespace

ParsedNumber ParseNumber(std::string_view text, int base) {
  ParsedNumber number;
  if (base < 0 || base == 1 || base > 36) return number;
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.negative = text[i++] == '-';
  // "0x" counts as a prefix only when a hex digit follows; "0xg" reads as 0.
  const bool hexPrefix = i + 2 < text.size() && text[i] == '0' &&
                         (text[i + 1] == 'x' || text[i + 1] == 'X') && DigitValue(text[i + 2]) < 16;
  if ((base == 0 || base == 16) && hexPrefix) {
    base = 16;
    i += 2;
  } else if (base == 0) {
    // The leading 0 is not skipped, because it is a digit itself: "0" converts to 0 with end 1,
    // and "08" also stops at 1, since 8 is no octal digit.
    base = i < text.size() && text[i] == '0' ? 8 : 10;
  }
  const std::size_t firstDigit = i;
  uint64_t magnitude = 0;
  for (; i < text.size() && DigitValue(text[i]) < base; ++i) {
    magnitude =
        magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(DigitValue(text[i]));
    // Capping after every digit keeps the 64-bit product from overflowing. The loop goes on
    // through the remaining digits, so end still lies behind the whole number.
    if (magnitude > std::numeric_limits<uint32_t>::max()) {
      number.overflow = true;
      magnitude = std::numeric_limits<uint32_t>::max();
    }
  }
  // Without a digit the blanks and sign passed so far do not count: the fresh value has end 0 and
  // no sign.
  if (i == firstDigit) return ParsedNumber{};
  number.magnitude = static_cast<uint32_t>(magnitude);
  number.end = i;
  return number;
}

int32_t ToLong(const ParsedNumber& number) {
  constexpr uint32_t kMaxPositive = 0x7FFFFFFFu;
  if (number.negative) {
    // The negative side reaches one further: magnitude 0x80000000 is exactly INT32_MIN and passes
    // to the unsigned negation below.
    if (number.overflow || number.magnitude > kMaxPositive + 1u) return INT32_MIN;
    return static_cast<int32_t>(0u - number.magnitude);
  }
  if (number.overflow || number.magnitude > kMaxPositive) return INT32_MAX;
  return static_cast<int32_t>(number.magnitude);
}

uint32_t ToUnsignedLong(const ParsedNumber& number) {
  if (number.overflow) return std::numeric_limits<uint32_t>::max();
  // Negation is modulo 2^32, so "-1" gives 0xFFFFFFFF.
  return number.negative ? 0u - number.magnitude : number.magnitude;
}

}  // namespace drovin
