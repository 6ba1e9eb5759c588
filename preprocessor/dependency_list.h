// The dependency list: the files a build's preprocessing read, one name a
// line. It is read back as a response file (the development environment
// hands it to the driver that way), and by the driver to learn which files
// the build read, so that no output lands on one of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace embrith {

// One name as a line of a response file (without its line feed) that the
// driver reads back as exactly that name, as a file: never as an option, a
// pattern or several words. A name without blanks, double quotes at its start
// and none of the marks below stands as it is; one with blanks or a leading
// double quote is put in double quotes where a response file reads it back
// whole (no line feed, no double quote followed by a blank). Any other name,
// and every name that begins with "-" or "@" or holds "*", "?" or "[", is
// written in its literal form: in double quotes with a blank after them, a
// backslash before each backslash and double quote of the name and "\n" for
// each line feed. A response file takes such a line as one name, literally.
std::string NameLine(const std::string& name);

// The name of a line in the literal form of NameLine, exactly as it writes
// it (every double quote and backslash inside escaped, one blank after the
// closing quote); false for any other line, which is then an ordinary line
// of words. A carriage return that ends the line is no part of it.
bool ReadLiteralNameLine(std::string_view line, std::string& name);

// The list's text: NameLine of each name and a line feed.
std::string DependencyListText(const std::vector<std::string>& names);

// The names of a list's text, exactly as DependencyListText was given them.
std::vector<std::string> DependencyListNames(std::string_view text);

}  // namespace embrith
