// 8-bit text at the edges of the toolkit.
//
// Inside, the compiler works on wide strings; file names, exported function
// arguments and messages are 8-bit "ANSI" text. On this platform that code page
// is Latin-1: byte n is character n and back. The C library's locale-dependent
// conversions are never used for this, since they fail on bytes >= 0x80 in the
// C locale.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

// Each byte becomes the character with the same number.
std::wstring WidenAnsi(std::string_view bytes);

// Each character becomes its low 8 bits; characters above 0xFF become '?'.
std::string NarrowAnsi(std::wstring_view text);

// An exit status of the system as the low 8 bits Linux keeps (-106 -> 150).
int ExitStatus(int code);

// A count of errors as an exit status: capped at 255 so that a non-zero count
// never reads as success.
int ErrorCountStatus(long count);

}  // namespace pelmora
