// A small line reader over a C-library stream, shared by the command-line
// programs: response files, Intel HEX files.
#pragma once

#include <cstdio>
#include <string>

class CTextFile {
 public:
  CTextFile() = default;
  CTextFile(const CTextFile&) = delete;
  CTextFile& operator=(const CTextFile&) = delete;
  ~CTextFile() { Close(); }

  // Closes a file that is still open, then opens the path for reading with
  // the C-library mode ("rt" for text: a carriage return before a line feed
  // is dropped). Only a regular file is opened, without waiting: a folder, a
  // pipe or a device counts as a file that cannot be opened. False when not
  // open.
  bool Open(const char* path, const char* mode);

  // Reads the next line, of any length, without its line feed. An empty line
  // gives true and an empty string; false at the end of the file or on a read
  // error.
  bool ReadLine(std::string& line) { return ReadLine(line, std::string::npos); }

  // The same, keeping only the first `keep` characters of a longer line: the
  // rest of it is read and dropped, so a line without end takes no memory.
  bool ReadLine(std::string& line, size_t keep);

  // Closes the file if one is open; the C library's close result, or 0.
  int Close();

 private:
  std::FILE* m_file = nullptr;
  bool m_text = false;
};
