#include "driver/response_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "platform/regular_file.h"
#include "preprocessor/dependency_list.h"

namespace driver {

namespace {

// A blank of the C locale: space, tab, line feed, vertical tab, form feed, CR.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool EndsWord(char c) { return c == '\0' || IsBlank(c); }

std::string Trimmed(const std::string& line) {
  size_t begin = 0, end = line.size();
  while (begin < end && IsBlank(line[begin])) ++begin;
  while (end > begin && IsBlank(line[end - 1])) --end;
  return line.substr(begin, end - begin);
}

// Stores a text for as long as the list lives.
char* Stored(ArgumentList& list, const std::string& text) {
  auto stored = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(stored.get(), text.c_str(), text.size() + 1);
  list.lines.push_back(std::move(stored));
  return list.lines.back().get();
}

// Adds the words of a line: the one literal word of a line in the literal
// form of a name, else the words of the trimmed line; a line of blanks adds
// nothing.
void AddLine(ArgumentList& list, const std::string& line) {
  std::string name;
  if (embrith::ReadLiteralNameLine(line, name)) {
    char* word = Stored(list, name);
    list.args.push_back(word);
    list.literal.insert(word);
    return;
  }
  const std::string text = Trimmed(line);
  if (!text.empty()) SplitResponseLine(list, Stored(list, text));
}

// Adds the words of the file's lines. A line's text ends at a zero byte, as
// its last word does, so nothing after one is kept. A read error ends the
// lines as the file's end would.
void AddLines(ArgumentList& list, int fd) {
  std::string line;
  bool cut = false;  // a zero byte ended the line's text
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    for (const char* p = buffer; p < buffer + n; ++p) {
      if (*p == '\n') {
        AddLine(list, line);
        line.clear();
        cut = false;
      } else if (*p == '\0') {
        cut = true;
      } else if (!cut) {
        line.push_back(*p);
      }
    }
  }
  AddLine(list, line);
}

// Adds the words of a regular file (a pipe or a device could make the reader
// wait, or feed it without end: such a file cannot be opened). False when it
// cannot be opened, or holds a line longer than memory can hold.
bool AddFileWords(ArgumentList& list, const char* path) {
  const int fd = pelmora::OpenRegularFile(path);
  if (fd < 0) return false;
  bool added = true;
  try {
    AddLines(list, fd);
  } catch (const std::bad_alloc&) { added = false; }
  close(fd);
  return added;
}

}  // namespace

void SplitResponseLine(ArgumentList& list, char* line) {
  char* p = line;
  for (;;) {
    while (IsBlank(*p)) ++p;
    if (*p == '\0') return;
    if (*p == '"') {
      char* word = ++p;
      list.args.push_back(word);
      while (*p != '\0' && !(*p == '"' && EndsWord(p[1]))) ++p;
      if (*p == '\0') return;
      *p++ = '\0';  // the closing quote ends the word; skip the blank after it
      if (*p == '\0') return;
      ++p;
    } else {
      list.args.push_back(p);
      while (!EndsWord(*p)) ++p;
      if (*p == '\0') return;
      *p++ = '\0';
    }
  }
}

int ExpandResponseFiles(int argc, char** argv, ArgumentList& list) {
  for (int i = 0; i < argc; ++i) {
    if (argv[i][0] != '@') {
      list.args.push_back(argv[i]);
    } else if (!AddFileWords(list, argv[i] + 1)) {
      return i;
    } else {
      list.filesRead.push_back(argv[i] + 1);
    }
  }
  return -1;
}

}  // namespace driver
