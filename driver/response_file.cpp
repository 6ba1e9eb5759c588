#include "driver/response_file.h"

#include <cstring>
#include <string>

#include "resbuilder/text_file.h"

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

// Stores a trimmed line for as long as the list lives and splits it into words.
void AddLine(ArgumentList& list, const std::string& text) {
  auto stored = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(stored.get(), text.c_str(), text.size() + 1);
  char* words = stored.get();
  list.lines.push_back(std::move(stored));
  SplitResponseLine(list, words);
}

bool AddFileWords(ArgumentList& list, const char* path) {
  CTextFile file;
  if (!file.Open(path, "rt")) return false;
  std::string line;
  while (file.ReadLine(line)) {
    std::string text = Trimmed(line);
    if (!text.empty()) AddLine(list, text);
  }
  file.Close();
  return true;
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
