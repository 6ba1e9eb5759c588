// Turns the text that cpp writes into the form the compiler reads.
#pragma once

#include <string>
#include <vector>

namespace embrith {

// The converted text and the files that the text came from.
struct ConvertedText {
  std::string text;
  std::vector<std::string> files;  // in order of first appearance, no duplicates
};

// cpp's line markers (# N "file" flags) become #line N "file"; the #pragma
// and #ident lines that cpp passes through become empty lines, so every line
// keeps its number. The files named by the markers, except cpp's own
// <built-in> and <command-line>, are collected with their escapes decoded.
ConvertedText ConvertCppOutput(const std::string& cppText);

// The name inside a quoted C string with its escapes decoded (\\, \", octal).
std::string DecodeQuotedName(const std::string& quoted);

}  // namespace embrith
