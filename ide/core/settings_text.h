// The text of the user's settings file, byte for byte: groups of key=value
// lines as the configuration store writes them. Names and values write line
// ends, tabs and NUL bytes as "\n", "\r", "\t" and "\0". Names escape with
// a backslash every other ASCII character that is neither a letter, a digit
// nor one of "@_/-!.*%()", and the first byte of a name that begins like a
// UTF-8 byte-order mark. Values escape backslashes, and are enclosed in
// double quotes when they begin or end with white space or begin with a
// quote. Any other byte stands for itself. Lines read from the file and not
// changed are written back as they stood. A comment line that ends with a
// CR is written with one more, as reading drops the CR of a CR LF line end.
// So every name, value and comment reads back as it was.
//
// Reading takes what can be read around what cannot: a UTF-8 byte-order
// mark at the start is skipped, and a line that is no setting (or holds a
// NUL byte) is left out and counted, so one bad line costs that line alone.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace obrenta {

struct SettingsEntry {
  std::string group;  // "" for the top, else "Settings" or "Settings/Toolbar"
  std::string key;
  std::string value;
  bool operator==(const SettingsEntry&) const = default;
};

// A comment line (";" or "#") as it stands, and the group it is in.
struct SettingsComment {
  std::string group;
  std::string line;
  bool operator==(const SettingsComment&) const = default;
};

// The lines read whole as they stood in the file: a setting's line with the
// value it gave, and each group's first header line.
struct SettingsLines {
  struct Line {
    std::string value;
    std::string text;
  };
  std::map<std::pair<std::string, std::string>, Line> entries;  // by group and key
  std::map<std::string, std::string> groups;
};

struct SettingsRead {
  std::vector<SettingsEntry> entries;  // in the order of the file
  std::vector<SettingsComment> comments;
  SettingsLines lines;
  int badLines = 0;  // lines left out: the file was not read whole
};

SettingsRead ParseSettingsText(std::string_view bytes);

// The file's text for entries given group by group (the top group first).
// The comments of the top group and of every group written come first in it.
// A setting that still has the value of a line as read, and a group's
// header, are written as that line stood (blanks and escapes as they were).
std::string SettingsText(const std::vector<SettingsEntry>& entries,
                         const std::vector<SettingsComment>& comments = {},
                         const SettingsLines& asRead = {});

}  // namespace obrenta
