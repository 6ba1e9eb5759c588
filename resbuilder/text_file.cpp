#include "resbuilder/text_file.h"

#include <sys/stat.h>

#include <cstring>

namespace {

// The C library here has no text mode: "t" is dropped from the mode and the
// carriage returns are removed by ReadLine.
std::string WithoutTextFlag(const char* mode) {
  std::string plain;
  for (const char* p = mode; *p; ++p)
    if (*p != 't') plain.push_back(*p);
  return plain;
}

bool IsFolder(std::FILE* file) {
  struct stat info;
  return fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool CTextFile::Open(const char* path, const char* mode) {
  Close();
  if (!path || !mode) return false;
  m_file = std::fopen(path, (WithoutTextFlag(mode) + "e").c_str());  // not for child processes
  if (m_file && IsFolder(m_file)) Close();
  m_text = std::strchr(mode, 'b') == nullptr;
  return m_file != nullptr;
}

bool CTextFile::ReadLine(std::string& line, size_t keep) {
  line.clear();
  if (!m_file) return false;
  int c;
  size_t length = 0;  // the line's characters, kept or dropped
  while ((c = std::getc(m_file)) != EOF && c != '\n')
    if (length++ < keep) line.push_back(static_cast<char>(c));
  if (c == EOF && (std::ferror(m_file) || length == 0)) return false;
  if (m_text && c == '\n' && length <= keep && !line.empty() && line.back() == '\r')
    line.pop_back();
  return true;
}

int CTextFile::Close() {
  if (!m_file) return 0;
  int result = std::fclose(m_file);
  m_file = nullptr;
  return result;
}
