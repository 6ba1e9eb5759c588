#include "driver/file_glob.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace driver {

namespace {

bool HasWildcard(const std::string& pattern) {
  return pattern.find_first_of("*?") != std::string::npos;
}

// Only * and ? are wildcards: brackets and backslashes match themselves.
std::string MatchPattern(const std::string& pattern) {
  std::string out;
  for (char c : pattern) {
    if (c == '[' || c == ']' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Byte order ignoring ASCII letter case; equal names then by their bytes.
bool NameBefore(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
    if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// Closes a folder search on every path out.
struct FolderSearch {
  DIR* dir;
  ~FolderSearch() {
    if (dir) closedir(dir);
  }
};

}  // namespace

const char* CFileGlob::File(int i) const {
  if (i < 0 || i >= Count()) return nullptr;
  return m_names[i].c_str();
}

int CFileGlob::Add(const char* pattern) { return AddText(pattern, true); }

int CFileGlob::AddName(const char* name) { return AddText(name, false); }

int CFileGlob::AddText(const char* pattern, bool isPattern) {
  try {
    if (!pattern) return kGlobSearchFailed;
    std::string text = pattern;
    // A name is taken as it stands, as long as the system takes it; only a
    // pattern has a longest text.
    const bool wildcards = isPattern && HasWildcard(text);
    if (wildcards && text.size() > kMaxPattern) return kGlobNameTooLong;
    size_t first = (m_flags & kGlobSortAll) ? 0 : m_names.size();
    int result = wildcards ? AddMatches(text) : AddPlainName(text);
    if (result == kGlobOk && !(m_flags & kGlobNoSort)) SortFrom(first);
    return result;
  } catch (const std::bad_alloc&) { return kGlobNoMemory; }
}

// A name without wildcards is taken as written when it exists, and also when
// it does not exist if kGlobKeepNoMatch is set.
int CFileGlob::AddPlainName(const std::string& name) {
  if (Exists(name)) {
    bool folder = IsFolder(name);
    m_names.push_back(folder && (m_flags & kGlobMarkFolders) ? name + "/" : name);
    return kGlobOk;
  }
  if (!(m_flags & kGlobKeepNoMatch)) return kGlobNoMatch;
  m_names.push_back(name);
  return kGlobOk;
}

bool CFileGlob::Wanted(const std::string& path, const char* name, bool& isFolder) const {
  isFolder = IsFolder(path);
  if ((m_flags & kGlobNoDotFolders) && (!std::strcmp(name, ".") || !std::strcmp(name, "..")))
    return false;
  if ((m_flags & kGlobFoldersOnly) && !isFolder) return false;
  if ((m_flags & kGlobFilesOnly) && isFolder) return false;
  return true;
}

// Every entry of the pattern's folder whose name matches its last component,
// as folder prefix plus name.
int CFileGlob::AddMatches(const std::string& pattern) {
  size_t slash = pattern.rfind('/');
  std::string prefix = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
  std::string namePattern = MatchPattern(pattern.substr(prefix.size()));
  FolderSearch search{opendir(prefix.empty() ? "." : prefix.c_str())};
  if (!search.dir) return kGlobSearchFailed;
  bool found = false;
  for (;;) {
    errno = 0;
    dirent* entry = readdir(search.dir);
    if (!entry) break;
    if (fnmatch(namePattern.c_str(), entry->d_name, 0) != 0) continue;
    std::string path = prefix + entry->d_name;
    bool folder = false;
    if (!Wanted(path, entry->d_name, folder)) continue;
    m_names.push_back(folder && (m_flags & kGlobMarkFolders) ? path + "/" : path);
    found = true;
  }
  if (errno != 0) return kGlobSearchFailed;
  if (found) return kGlobOk;
  if (m_flags & kGlobKeepNoMatch) m_names.push_back(pattern);
  return kGlobNoMatch;
}

void CFileGlob::SortFrom(size_t first) {
  std::sort(m_names.begin() + static_cast<std::ptrdiff_t>(first), m_names.end(), NameBefore);
}

}  // namespace driver
