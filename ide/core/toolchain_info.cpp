/*
 * Scans one folder, without going into its subfolders, for shared libraries and executable files,
 * then reads the version record of each path found into a row. Rows keep the sorted order of that
 * scan.
 */
#include "ide/core/toolchain_info.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "ide/core/file_version_info.h"

namespace obrenta {

std::vector<std::string> ToolchainFiles(const std::string& toolchainFolder) {
  std::set<std::string> programs, libraries;
  std::string folder = toolchainFolder.empty() ? std::string("./") : toolchainFolder;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      // The name is appended as it is, so a folder other than the empty one must end with "/".
      std::string path = folder + entry->d_name;
      struct stat info;
      // stat follows links, so a link to a program counts, while "." and ".." drop out as
      // directories.
      if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      std::string_view name = entry->d_name;
      if (name.size() > 3 && name.substr(name.size() - 3) == ".so")
        libraries.insert(path);
      else if (::access(path.c_str(), X_OK) == 0)
        programs.insert(path);
    }
    ::closedir(dir);
  }
  std::vector<std::string> files(programs.begin(), programs.end());
  for (const std::string& library : libraries)
    if (!programs.count(library)) files.push_back(library);
  // Sorting by path mixes the libraries in among the programs.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<ToolchainInfoRow> ToolchainInfoRows(const std::string& toolchainFolder) {
  std::vector<ToolchainInfoRow> rows;
  for (const std::string& path : ToolchainFiles(toolchainFolder)) {
    CFileVersionInfo info;
    info.Create(path);
    rows.push_back({info.GetFileDescription(), info.FormatFileVersion(), path});
  }
  return rows;
}

}  // namespace obrenta
