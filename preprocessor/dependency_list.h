// The dependency list: the files a build's preprocessing read, one name a
// line. It is read back as a response file (the development environment
// hands it to the driver that way), and by the driver to learn which files
// the build read, so that no output lands on one of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace embrith {

// The list's text. A name without blanks that does not start with a double
// quote stands as it is; any other name is put in double quotes, which a
// response file reads back whole unless the name holds a line feed or a
// double quote followed by a blank. Such a name, which no response file can
// carry, is written in double quotes with a blank after them, and with a
// backslash before each backslash and double quote of the name and "\n" for
// each line feed.
std::string DependencyListText(const std::vector<std::string>& names);

// The names of a list's text, exactly as DependencyListText was given them.
std::vector<std::string> DependencyListNames(std::string_view text);

}  // namespace embrith
