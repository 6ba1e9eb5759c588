#include "driver/build_files.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/user_files.h"
#include "preprocessor/dependency_list.h"

namespace driver {

namespace {

bool IsWritten(FileRole role) {
  return role != FileRole::kInput && role != FileRole::kResource && role != FileRole::kHeader;
}

// What a file is to the build, as the refusal names it.
std::string RoleText(FileRole role, const std::string& source) {
  switch (role) {
    case FileRole::kInput: return "an input";
    case FileRole::kResource: return "a resource file";
    case FileRole::kHeader: return "a file read by the preprocessing";
    case FileRole::kObject: return "the object file";
    case FileRole::kFlashImage: return "the flash image";
    case FileRole::kHexFile: return "the HEX file";
    case FileRole::kDebugLines: return "the debug-line file";
    case FileRole::kKeptText: return "the preprocessed text of '" + source + "'";
    case FileRole::kDependencyList: return "the dependency list";
  }
  return "";
}

void ReportOverwrite(const std::string& path, FileRole role, const std::string& source,
                     const std::string& otherPath, const std::string& otherRole) {
  std::string what = role == FileRole::kKeptText
                         ? "keep the preprocessed text of '" + source + "'"
                         : "write " + RoleText(role, source) + " '" + path + "'";
  std::fprintf(stderr, "Cannot %s: '%s' is %s of this build\n", what.c_str(), otherPath.c_str(),
               otherRole.c_str());
}

}  // namespace

BuildFiles::Identity BuildFiles::IdentityOf(const std::string& path) {
  Identity identity;
  identity.target = pelmora::WriteTarget(path);
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    identity.exists = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
  }
  return identity;
}

bool BuildFiles::SameFile(const Identity& a, const Identity& b) {
  if (!a.target.empty() && a.target == b.target) return true;
  return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

void BuildFiles::Add(const std::string& path, FileRole role, const std::string& source) {
  files_.push_back({path, role, source, IdentityOf(path)});
}

bool BuildFiles::NoneOverwritten() const {
  for (size_t i = 0; i < files_.size(); ++i) {
    const File& written = files_[i];
    if (!IsWritten(written.role)) continue;
    for (size_t j = 0; j < files_.size(); ++j) {
      const File& other = files_[j];
      if (other.role == written.role || !SameFile(written.identity, other.identity)) continue;
      ReportOverwrite(written.path, written.role, written.source, other.path,
                      RoleText(other.role, other.source));
      return false;
    }
  }
  return true;
}

std::vector<std::string> DependencyListFiles(const std::string& list) {
  std::string text;
  if (!pelmora::ReadFileWhole(list, text)) return {};
  return embrith::DependencyListNames(text);
}

}  // namespace driver
