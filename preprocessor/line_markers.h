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

// cpp's line markers (# N "file" flags) become #line N "file", the name
// quoted as QuotedName does; the #pragma and #ident lines that cpp passes
// through become empty lines, so every line keeps its number. The files read
// are collected with their escapes decoded: the main file, which cpp's first
// marker names, and each file that a marker enters (flag 1). A name that
// #line gives enters no file, nor do cpp's own <built-in> and <command-line>.
ConvertedText ConvertCppOutput(const std::string& cppText);

// A line marker of cpp: "# N "name" flags" from the line's first byte, with
// blanks allowed after "#". (A line that a macro's expansion makes, however
// it reads, begins with a blank: cpp writes a directive-like line so.)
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

// cpp's text with the markers of `files` naming each file as its `as`,
// quoted as QuotedName does. The markers of cpp's own <built-in> and
// <command-line> stay. The part that a header of `skipped` gives (from its
// first marker up to the marker back to <command-line>) is left out. None
// when a marker names any other file.
std::optional<std::string> RenameMarkedFiles(std::string_view cppText,
                                             const std::vector<MarkedFile>& files,
                                             const std::vector<std::string>& skipped);

// Whether the name is one that cpp gives to what is no file.
bool IsCppOwnName(std::string_view name);

// A name quoted for a line marker: in double quotes, with a backslash before
// each backslash and double quote, "\n" for a line feed and "\r" for a
// carriage return, so that the marker is one line whatever the name holds.
std::string QuotedName(const std::string& name);

// The name inside a quoted C string with its escapes decoded (\\, \", \n,
// \r, octal).
std::string DecodeQuotedName(const std::string& quoted);

}  // namespace embrith
