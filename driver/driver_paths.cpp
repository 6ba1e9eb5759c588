/*
 * Finds the running program's folder and makes and clears temporary files; the functions that
 * return a path report failure as an empty string, and DeleteWorkFiles relies on the folder and
 * stem layout that MakeWorkBase builds.
 */
#include "driver/driver_paths.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/temp_folder.h"

namespace driver {

std::string ExecutableFolder() {
  std::vector<char> buffer(4096);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a long path without an error, so a result that fills the buffer counts as
  // unknown.
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return "";
  std::string path(buffer.data(), static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string MakeTempFile(const std::string& prefix) {
  std::string pattern = pelmora::TempFolder() + "/" + prefix + "XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) return "";
  close(fd);
  return pattern;
}

std::string MakeWorkBase(const std::string& prefix) {
  std::string folder = pelmora::MakePrivateTempFolder(prefix);
  if (folder.empty()) return "";
  // A folder /tmp/ab12 gives the base /tmp/ab12/ab12_tmp.
  return folder + "/" + folder.substr(folder.rfind('/') + 1) + "_tmp";
}

void DeleteWorkFiles(const std::string& base) {
  size_t slash = base.rfind('/');
  if (base.empty() || slash == std::string::npos) return;
  std::string folder = base.substr(0, slash);
  // The dot keeps a base x_tmp from matching x_tmp2.i.
  std::string stem = base.substr(slash + 1) + ".";
  if (DIR* dir = opendir(folder.c_str())) {
    // Collected first, so that nothing is removed while readdir still walks the folder.
    std::vector<std::string> doomed;
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      struct stat info;
      std::string path = folder + "/" + name;
      if (name.compare(0, stem.size(), stem) == 0 && lstat(path.c_str(), &info) == 0 &&
          !S_ISDIR(info.st_mode))
        doomed.push_back(path);
    }
    closedir(dir);
    for (const auto& path : doomed) std::remove(path.c_str());
  }
  // Fails, and leaves the folder in place, while any other entry remains.
  rmdir(folder.c_str());
}

}  // namespace driver
