// Tokens of the compiler's source language: the token kinds with their
// grammar names, the token record, and the small wide-text helpers that the
// scanner and the parser share.
#pragma once

#include <cstdint>

namespace Keelo {

// The character value the input buffers return at the end of the file: one
// above the largest 16-bit character.
constexpr int EndOfFile = 65536;

// Token kinds. 0-84 are the grammar's terminals (84 also stands for text the
// scanner does not recognise); 85 is the line marker, which the parser's token
// reader handles and which never reaches a production.
enum TokenKind : int {
  tkEOF = 0,
  tkIdent = 1,
  tkNumber = 2,
  tkString = 3,
  tkCharacter = 4,
  tkOpenParen = 5,
  tkClosedParen = 6,
  tkOpenBracket = 7,
  tkClosedBracket = 8,
  tkOpenBrace = 9,
  tkClosedBrace = 10,
  tkColon = 11,
  tkSemicolon = 12,
  tkComma = 13,
  tkQuestionMark = 14,
  tkEqual = 15,
  tkDot = 16,
  tkArrow = 17,
  tkEllipsis = 18,
  tkPlus = 19,
  tkMinus = 20,
  tkTimes = 21,
  tkSlash = 22,
  tkPercent = 23,
  tkBOr = 24,
  tkBAnd = 25,
  tkBXor = 26,
  tkPlusPlus = 27,
  tkMinusMinus = 28,
  tkShiftLeft = 29,
  tkShiftRight = 30,
  tkEqualEqual = 31,
  tkNotEqual = 32,
  tkLessThan = 33,
  tkGreatThan = 34,
  tkLessEqual = 35,
  tkGreatEqual = 36,
  tkPlusEqual = 37,
  tkMinusEqual = 38,
  tkTimesEqual = 39,
  tkSlashEqual = 40,
  tkPercentEqual = 41,
  tkLeftEqual = 42,
  tkRightEqual = 43,
  tkBOrEqual = 44,
  tkBAndEqual = 45,
  tkBXorEqual = 46,
  tkVoid = 47,
  tkStruct = 48,
  tkEnum = 49,
  tkUnion = 50,
  tkExtern = 51,
  tkRegister = 52,
  tkAuto = 53,
  tkStatic = 54,
  tkSigned = 55,
  tkUnsigned = 56,
  tkConst = 57,
  tkFar = 58,
  tkVolatile = 59,
  tkLong = 60,
  tkInt = 61,
  tkChar = 62,
  tkBool = 63,
  tkTypedef = 64,
  tkIf = 65,
  tkElse = 66,
  tkDo = 67,
  tkWhile = 68,
  tkFor = 69,
  tkSwitch = 70,
  tkCase = 71,
  tkDefault = 72,
  tkGoto = 73,
  tkBreak = 74,
  tkContinue = 75,
  tkReturn = 76,
  tkOrOr = 77,    // ||
  tkAndAnd = 78,  // &&
  tkNot = 79,     // !
  tkTilde = 80,   // ~
  tkSizeof = 81,
  tkShort = 82,
  tkAttribute = 83,  // __attribute__
  tkUnknown = 84,    // any text not recognised
  tkLineMarker = 85,
};

// The highest kind the grammar uses; kinds above it are not grammar tokens.
constexpr int LastTerminal = tkUnknown;
constexpr int TokenKindCount = tkLineMarker + 1;

// The grammar's name of a token kind, as the syntax-error texts use it
// ("EOF", "ident", ..., "\"||\"", ..., "???", "lineMarker"); null outside 0-85.
const wchar_t* TokenName(int kind);

// One token. Tokens made by the scanner live in its heap blocks together with
// their texts; a token made elsewhere owns a copy of its text.
struct Token {
  int kind = 0;
  int col = -1;                   // column of the first character (1 = first)
  int line = -1;                  // line of the first character (1 = first)
  const wchar_t* file = nullptr;  // source file name (not owned)
  wchar_t* text = nullptr;        // the characters, zero terminated
  Token* next = nullptr;          // the next token already scanned
  // Where a look-ahead walk over the group that this token opens stopped:
  // at the closing token, or at the token that cut the group short. Set by
  // the parser's look-ahead, so that a group is walked once however often it
  // is skipped.
  Token* groupEnd = nullptr;
};

// Small wide-text operations of the front end.
int WideLength(const wchar_t* text);                 // 0 for null
wchar_t* WideCopy(const wchar_t* text);              // new[] copy; null stays null
wchar_t* WideCopyN(const wchar_t* text, int n);      // first n characters; n < 1 gives ""
bool WideEqual(const wchar_t* a, const wchar_t* b);  // null equals only null
void WideRelease(wchar_t* text);                     // frees a copy made above

// Integer reads of wide text with 32-bit results, as the target's C library
// computes them (its long has 32 bits). Neither ever overflows a host type.
//
// WideToLong32: optional white space, an optional sign, for base 16 an
// optional 0x/0X prefix, then digits of the base. A value beyond the int32_t
// range is clamped to INT32_MAX or INT32_MIN and sets *overflow. *end gets the
// first character not read, or `text` itself when no digit was read (value 0).
int32_t WideToLong32(const wchar_t* text, int base, const wchar_t** end, bool* overflow);

// WideToInt32: the decimal value at the start of the text, clamped to the
// int32_t range; 0 when there are no digits.
int32_t WideToInt32(const wchar_t* text);

}  // namespace Keelo
