// Expands input-file patterns with the wildcards * and ? into file names.
#pragma once

#include <string>
#include <vector>

namespace driver {

enum FileGlobFlags {
  kGlobMarkFolders = 2,  // append a slash to the names of folders
  kGlobNoSort = 4,       // keep the folder's order
  kGlobKeepNoMatch = 8,  // keep a pattern that matches nothing as a name
  kGlobFoldersOnly = 0x20,
  kGlobFilesOnly = 0x40,
  kGlobNoDotFolders = 0x80,  // skip "." and ".."
  kGlobSortAll = 0x100,      // sort everything collected so far together
};

enum FileGlobResult {
  kGlobOk = 0,
  kGlobNoMatch = 1,
  kGlobNoMemory = -1,
  kGlobSearchFailed = -2,
  kGlobNameTooLong = -3,  // a pattern longer than kMaxPattern
};

class CFileGlob {
 public:
  explicit CFileGlob(int flags) : m_flags(flags) {}

  // Adds the names of one pattern; a FileGlobResult.
  int Add(const char* pattern);
  // Adds one name as it stands, never read as a pattern; a FileGlobResult.
  int AddName(const char* name);

  int Count() const { return static_cast<int>(m_names.size()); }
  // The i-th name in the order of the Add calls, sorted within one pattern.
  const char* File(int i) const;

  // Longest pattern (a text with wildcards) the glob holds, in characters; a
  // name without them is as long as the system lets it be.
  static constexpr size_t kMaxPattern = 259;

 private:
  int AddText(const char* text, bool pattern);
  int AddPlainName(const std::string& name);
  int AddMatches(const std::string& pattern);
  bool Wanted(const std::string& path, const char* name, bool& isFolder) const;
  void SortFrom(size_t first);

  int m_flags;
  std::vector<std::string> m_names;
};

}  // namespace driver
