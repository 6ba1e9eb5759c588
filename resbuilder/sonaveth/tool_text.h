// Small text helpers shared by the Sonaveth stand-in tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sonaveth {

// A number as the tools write it: decimal, or hexadecimal with a trailing "h"
// and a leading digit ("0F0000h"). False when the text is not such a number
// or does not fit in 32 bits.
bool ParseNumber(const std::string& text, uint32_t& value);

// "%06Xh", with a leading 0 where the digits begin with a letter.
std::string AddressText(uint32_t address);

// What separates words: every kind of white space.
inline constexpr char kBlanks[] = " \t\n\v\f\r";

// The words of a line, split at white space; empty for a blank line.
std::vector<std::string> SplitWords(const std::string& line);

// The line without leading and trailing white space.
std::string Trim(const std::string& line);

// Reads a whole regular file; false when it cannot be read or holds more
// than `limit` bytes.
bool ReadWholeFile(const std::string& path, std::string& contents, size_t limit = SIZE_MAX);

// Replaces the file whole with the pieces one after the other, without waiting
// for the disk: a failure leaves the file from before.
bool WriteWholeFile(const std::string& path, const std::vector<std::string_view>& pieces);

// Prints "<tool>: <message>\n" on standard error and returns 1.
int Fail(const char* tool, const std::string& message);

}  // namespace sonaveth
