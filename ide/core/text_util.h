// Small text helpers shared by the core's readers and writers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace obrenta {

// Drops blanks, tabs, CR and LF at both ends.
std::string_view Trim(std::string_view text);
// The characters Trim drops: blank, tab, CR and LF.
bool IsTrimmed(char c);
// Drops blanks, tabs, CR and LF at the end.
std::string_view TrimRight(std::string_view text);
// Lines ended by LF, CR LF or the end of the text (a final empty line is not listed).
std::vector<std::string_view> SplitLines(std::string_view text);
// Upper-cases ASCII letters only, so the result never depends on the locale.
char AsciiUpper(char c);
bool EqualNoCase(std::string_view a, std::string_view b);
// 0-15 for a hexadecimal digit, else -1.
int HexDigitValue(char c);
// Whether path names an existing file system object.
bool PathExists(const std::string& path);

}  // namespace obrenta
