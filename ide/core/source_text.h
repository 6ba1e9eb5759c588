// The form a source file's text is stored in, and the way between its bytes
// and the editor's text (UTF-8), such that a save gives back every byte the
// user did not edit: the encoding (UTF-8 with or without a byte-order mark,
// or 8-bit text, byte n being character n) and the line ends most used.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace obrenta {

enum class SourceForm {
  kAscii,         // pure ASCII (a new file too): stored as 8-bit text
  kUtf8,          // valid UTF-8 without a byte-order mark, beyond ASCII
  kUtf8WithMark,  // a byte-order mark before valid UTF-8
  kLatin1,        // anything else: 8-bit text
};

// The form of a file's bytes. A new, empty file is ASCII.
SourceForm DetectSourceForm(std::string_view bytes);

// The text the editor shows for bytes of the given form (UTF-8, the mark left out).
std::string DecodeSourceText(std::string_view bytes, SourceForm form);

// A character of the editor's text that a form cannot store.
struct UnstorableChar {
  size_t offset = 0;  // in bytes from the start of the text
  char32_t code = 0;  // U+FFFD for bytes that are not UTF-8
};

// The first character of text that form cannot store; none when all can be.
std::optional<UnstorableChar> FindUnstorableChar(std::string_view text, SourceForm form);

// The file's bytes for the editor's text in form; none when a character
// cannot be stored in it (FindUnstorableChar says which).
std::optional<std::string> EncodeSourceText(std::string_view text, SourceForm form);

enum class LineEnd { kCrLf, kLf, kCr };

// The line end used most in bytes (a tie goes to LF, then CR LF); none
// when there is no line end at all.
std::optional<LineEnd> DominantLineEnd(std::string_view bytes);

}  // namespace obrenta
