// Bytes as wide characters and back, keeping every byte: UTF-8 reads as the
// characters it encodes, and each byte that is not part of UTF-8 becomes a
// private-use character of its own (U+100000 plus the byte). The UTF-8 form
// of such a character is itself taken byte by byte, so any bytes (file
// names, the settings file) come back exactly as they were.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace obrenta {

struct Utf8Char {
  char32_t code;
  size_t length;  // in bytes
};

// The well-formed UTF-8 character at pos (no overlong forms, no surrogates,
// nothing above U+10FFFF); none when the bytes there are no such character.
std::optional<Utf8Char> Utf8CharAt(std::string_view text, size_t pos);

std::wstring WideFromBytes(std::string_view bytes);
// The bytes for wide text; a character that bytes never give (a surrogate,
// anything above U+10FFFF) is written as U+FFFD.
std::string BytesFromWide(std::wstring_view text);

// 8-bit text (byte n is character n) as UTF-8.
std::string Latin1ToUtf8(std::string_view bytes);
// The same put in text, whose room is used again.
void Latin1ToUtf8(std::string_view bytes, std::string& text);

}  // namespace obrenta
