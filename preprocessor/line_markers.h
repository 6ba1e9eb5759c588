// Turns the text that cpp writes into the form the compiler reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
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

// A line marker of cpp: "# N "name" flags", with blanks allowed after "#".
struct LineMarker {
  std::string_view number;
  std::string_view quoted;  // the name as cpp wrote it, quotes included
  std::string_view rest;    // what follows the closing quote
};

// Whether the line (without its line end) is a line marker; `marker` then
// holds its parts.
bool ParseLineMarker(std::string_view line, LineMarker& marker);

// cpp's text with the name in each line marker replaced by the number of the
// file it names in `files` ("name" or "./name", as cpp writes a file it found
// in the current folder), so that texts made of the same bytes under other
// names compare equal. The markers of cpp's own <built-in> and
// <command-line> stay. The part that the forced header `skipped` gives (from
// its first marker up to the marker back to <command-line>) is left out;
// empty: none. None when a marker names any other file.
std::optional<std::string> TextWithFileNumbers(std::string_view cppText,
                                               const std::vector<std::string>& files,
                                               const std::string& skipped);

// The name inside a quoted C string with its escapes decoded (\\, \", \n,
// octal).
std::string DecodeQuotedName(const std::string& quoted);

}  // namespace embrith
