/*
 * Reads file facts from the file system, turning a failed lookup into 0 or an empty list.
 */
#include "test_support/file_facts.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace pelmora::test {

mode_t FileMode(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644.
  return info.st_mode & 07777;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code failure;
  for (const auto& entry : std::filesystem::directory_iterator(folder, failure))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace pelmora::test
