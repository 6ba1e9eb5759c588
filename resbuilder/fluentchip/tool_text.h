// Small text helpers shared by the FluentChip stand-in tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fluentchip {

// A number as the tools write it: decimal, or hexadecimal with a trailing "h"
// and a leading digit ("0F0000h"). False when the text is not such a number
// or does not fit in 32 bits.
bool ParseNumber(const std::string& text, uint32_t& value);

// "%06Xh".
std::string AddressText(uint32_t address);

// The blank-separated words of a line.
std::vector<std::string> SplitWords(const std::string& line);

// The line without leading and trailing blanks, tabs and carriage returns.
std::string Trim(const std::string& line);

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& contents);

// Writes a whole file, removing it again when the write fails.
bool WriteWholeFile(const std::string& path, const std::string& contents);

// Prints "<tool>: <message>\n" on standard error and returns 1.
int Fail(const char* tool, const std::string& message);

}  // namespace fluentchip
