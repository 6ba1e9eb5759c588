/*
 * Gives token kinds their grammar names and provides the wide-text copying, comparing and number
 * reading of the front end. Copies are made with new[] and belong to the caller, who gives them
 * back through WideRelease. Number reading goes through WideToLong32, which gathers digits in 64
 * bits and clamps the result; WideToInt32 is its decimal form.
 */
#include "compiler/token.h"

#include <cstdint>
#include <cwchar>
#include <cwctype>

namespace Keelo {

namespace {

// Indexed by token kind, so the order must match the enum exactly. A name left out would shift all
// later ones and leave a null at the end.
const wchar_t* const kTokenNames[TokenKindCount] = {
    L"EOF",           L"ident",        L"number",       L"string",
    L"character",     L"openParen",    L"closedParen",  L"openBracket",
    L"closedBracket", L"openBrace",    L"closedBrace",  L"colon",
    L"semicolon",     L"comma",        L"questionMark", L"equal",
    L"dot",           L"arrow",        L"ellipsis",     L"plus",
    L"minus",         L"times",        L"slash",        L"percent",
    L"bOr",           L"bAnd",         L"bXor",         L"plusPlus",
    L"minusMinus",    L"shiftLeft",    L"shiftRight",   L"equalEqual",
    L"notEqual",      L"lessThan",     L"greatThan",    L"lessEqual",
    L"greatEqual",    L"plusEqual",    L"minusEqual",   L"timesEqual",
    L"slashEqual",    L"percentEqual", L"leftEqual",    L"rightEqual",
    L"bOrEqual",      L"bAndEqual",    L"bXorEqual",    L"void",
    L"struct",        L"enum",         L"union",        L"extern",
    L"register",      L"auto",         L"static",       L"signed",
    L"unsigned",      L"const",        L"far",          L"volatile",
    L"long",          L"int",          L"char",         L"bool",
    L"typedef",       L"if",           L"else",         L"do",
    L"while",         L"for",          L"switch",       L"case",
    L"default",       L"goto",         L"break",        L"continue",
    L"return",        L"\"||\"",       L"\"&&\"",       L"\"!\"",
    L"\"~\"",         L"\"sizeof\"",   L"\"short\"",    L"\"__attribute__\"",
    L"???",           L"lineMarker"};

int DigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'z') return c - L'a' + 10;
  if (c >= L'A' && c <= L'Z') return c - L'A' + 10;
  // 99 is above any base in use, so every other character, including the terminating zero, ends a
  // digit loop.
  return 99;
}

bool IsSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

}  // namespace

const wchar_t* TokenName(int kind) {
  return kind >= 0 && kind < TokenKindCount ? kTokenNames[kind] : nullptr;
}

int WideLength(const wchar_t* text) { return text ? static_cast<int>(std::wcslen(text)) : 0; }

wchar_t* WideCopy(const wchar_t* text) {
  return text ? WideCopyN(text, WideLength(text)) : nullptr;
}

// The caller must make sure that text holds at least n characters, as no terminator is looked for.
// Null text still gives a new empty string.
wchar_t* WideCopyN(const wchar_t* text, int n) {
  if (n < 1 || !text) n = 0;
  auto* copy = new wchar_t[n + 1];
  if (n > 0) std::wmemcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

bool WideEqual(const wchar_t* a, const wchar_t* b) {
  if (!a || !b) return a == b;
  return std::wcscmp(a, b) == 0;
}

void WideRelease(wchar_t* text) { delete[] text; }

int32_t WideToLong32(const wchar_t* text, int base, const wchar_t** end, bool* overflow) {
  const wchar_t* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == L'+' || *p == L'-') negative = *p++ == L'-';
  // The prefix is skipped only if a hex digit follows. "0xg" thus reads as 0 and stops at the x.
  if (base == 16 && p[0] == L'0' && (p[1] == L'x' || p[1] == L'X') && DigitValue(p[2]) < 16) p += 2;
  // Accumulate the magnitude, stopping its growth once it passes the range.
  const uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  uint64_t magnitude = 0;
  bool tooLarge = false;
  const wchar_t* digits = p;
  // Digits are still consumed after the limit is passed, so that *end lies behind the whole
  // number.
  for (; DigitValue(*p) < base; ++p) {
    if (!tooLarge) {
      magnitude = magnitude * base + DigitValue(*p);
      tooLarge = magnitude > limit;
    }
  }
  if (p == digits) {
    if (end) *end = text;
    return 0;
  }
  if (end) *end = p;
  if (tooLarge) {
    // The flag is only ever set, so the caller must clear it beforehand.
    if (overflow) *overflow = true;
    return negative ? INT32_MIN : INT32_MAX;
  }
  // Negating in 64 bits lets "-2147483648" through, whose magnitude does not fit an int32_t.
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                  : static_cast<int32_t>(magnitude);
}

int32_t WideToInt32(const wchar_t* text) {
  return text ? WideToLong32(text, 10, nullptr, nullptr) : 0;
}

}  // namespace Keelo
