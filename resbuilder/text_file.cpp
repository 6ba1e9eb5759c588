#include "resbuilder/text_file.h"

#include <unistd.h>

#include <cstring>

#include "platform/regular_file.h"

namespace {

// The C library here has no text mode: "t" is dropped from the mode and the
// carriage returns are removed by ReadLine.
std::string WithoutTextFlag(const char* mode) {
  std::string plain;
  for (const char* p = mode; *p; ++p)
    if (*p != 't') plain.push_back(*p);
  return plain;
}

}  // namespace

bool CTextFile::Open(const char* path, const char* mode) {
  Close();
  if (!path || !mode) return false;
  const int fd = pelmora::OpenRegularFile(path);  // not for child processes
  if (fd < 0) return false;
  m_file = fdopen(fd, WithoutTextFlag(mode).c_str());
  if (!m_file) close(fd);
  m_text = std::strchr(mode, 'b') == nullptr;
  return m_file != nullptr;
}

bool CTextFile::ReadLine(std::string& line, size_t keep) {
  line.clear();
  if (!m_file) return false;
  size_t length = 0;  // of the whole line, its line feed included
  int c;
  while ((c = std::getc(m_file)) != EOF) {
    ++length;
    if (c == '\n') break;
    if (line.size() < keep) line.push_back(static_cast<char>(c));
  }
  if (c == EOF && std::ferror(m_file)) return false;
  if (length == 0) return false;
  // Text mode drops a carriage return before the line feed of a line kept whole.
  if (c == '\n' && m_text && length - 1 == line.size() && !line.empty() && line.back() == '\r')
    line.pop_back();
  return true;
}

int CTextFile::Close() {
  if (!m_file) return 0;
  int result = std::fclose(m_file);
  m_file = nullptr;
  return result;
}
