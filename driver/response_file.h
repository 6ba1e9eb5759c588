// Response files: an argument "@file" stands for the words of that file.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace driver {

// The expanded argument vector. args point either at command-line arguments
// (not owned) or into the stored response-file lines (owned here).
struct ArgumentList {
  std::vector<char*> args;
  std::vector<std::unique_ptr<char[]>> lines;
  std::vector<std::string> filesRead;  // the response files expanded, as named
  // The words of lines in the literal form of a name (NameLine of the
  // dependency list): file names, never options or patterns.
  std::unordered_set<const char*> literal;

  int Count() const { return static_cast<int>(args.size()); }
  char** Vector() { return args.data(); }
  bool IsLiteral(const char* word) const { return literal.count(word) != 0; }
};

// Replaces every argument that begins with "@" by the words of the file named
// after it (not recursively). -1 on success, or the index of the first
// argument whose file cannot be opened (the list then holds what came before).
// Only a regular file is opened: a pipe or a device counts as a file that
// cannot be opened, at once. The names of the files read are kept in the
// list's filesRead. A line in the literal form of a name (a name in double
// quotes, escaped, and a blank after them, as the dependency list writes it)
// is that one name, kept in the list's literal words.
int ExpandResponseFiles(int argc, char** argv, ArgumentList& list);

// Appends the words of one trimmed line to the list, cutting the line's text
// in place: words are separated by blanks; a word that begins with a double
// quote runs to the next double quote followed by a blank or the line end.
void SplitResponseLine(ArgumentList& list, char* line);

}  // namespace driver
