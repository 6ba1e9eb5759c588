// Turns the text that cpp writes into the form the compiler reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace embrith {

// cpp drops a UTF-8 byte order mark; the compiler needs it to read the text as
// UTF-8, so a source that starts with one gives a text that starts with one.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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

// A file of a line marker and the name it is to be given instead (the same
// name: the marker stays as it is).
struct MarkedFile {
  std::string name;  // as the marker names it, escapes decoded
  std::string as;    // the name the marker is given
};

// cpp's text with the markers of `files` naming each file as its `as`, in
// cpp's quoting (QuotedName). The markers of cpp's own <built-in> and
// <command-line> stay. The part that a header of `skipped` gives (from its
// first marker up to the marker back to <command-line>) is left out. None
// when a marker names any other file.
std::optional<std::string> RenameMarkedFiles(std::string_view cppText,
                                             const std::vector<MarkedFile>& files,
                                             const std::vector<std::string>& skipped);

// A name as cpp quotes it in a line marker: in double quotes, with a
// backslash before each backslash and double quote, and "\n" for a line feed.
std::string QuotedName(const std::string& name);

// The name inside a quoted C string with its escapes decoded (\\, \", \n,
// octal).
std::string DecodeQuotedName(const std::string& quoted);

}  // namespace embrith
