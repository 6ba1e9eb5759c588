#include "driver/build_files.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/link_rule.h"
#include "platform/user_files.h"
#include "preprocessor/dependency_list.h"

namespace driver {

namespace {

bool IsWritten(FileRole role) {
  return role != FileRole::kInput && role != FileRole::kResponseFile &&
         role != FileRole::kResource && role != FileRole::kHeader;
}

// What a file is to the build, as the refusal names it.
std::string RoleText(FileRole role, const std::string& source) {
  switch (role) {
    case FileRole::kInput: return "an input";
    case FileRole::kResponseFile: return "a response file";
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

// "keep the preprocessed text of 'a.c'", "write the object file 'a.kobj'".
std::string WhatIsRefused(const std::string& path, FileRole role, const std::string& source) {
  return role == FileRole::kKeptText ? "keep the preprocessed text of '" + source + "'"
                                     : "write " + RoleText(role, source) + " '" + path + "'";
}

// The folder part of a path as the system reads it: "" stands for ".".
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

BuildFiles::Identity BuildFiles::IdentityOf(const std::string& path) {
  Identity identity;
  const std::string target = pelmora::WriteTarget(path);
  struct stat info;
  if (!target.empty() && stat(FolderOf(target).c_str(), &info) == 0) {
    identity.placed = true;
    identity.folderDevice = info.st_dev;
    identity.folderInode = info.st_ino;
    identity.name = target.substr(target.rfind('/') + 1);
  }
  if (stat(path.c_str(), &info) == 0) {
    identity.exists = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
  }
  return identity;
}

bool BuildFiles::SameFile(const Identity& a, const Identity& b) {
  if (a.placed && b.placed && a.folderDevice == b.folderDevice &&
      a.folderInode == b.folderInode && a.name == b.name)
    return true;
  return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

void BuildFiles::Add(const std::string& path, FileRole role, const std::string& source) {
  files_.push_back({path, role, source, IdentityOf(path)});
}

// Whether `written` may land on `other` after all: the same entry, a file
// read twice, or the dependency list over the response file it was read
// from (the development environment's dependency scan does just that: the
// file is read whole before anything is written).
bool BuildFiles::MayBeWrittenOver(const File& written, const File& other) const {
  if (&written == &other) return true;
  if (other.role == written.role && other.path == written.path && other.source == written.source)
    return true;
  return written.role == FileRole::kDependencyList && other.role == FileRole::kResponseFile;
}

bool BuildFiles::FollowsLinks(const File& written, const OutputCheck& mayWrite) const {
  std::string why;
  if (mayWrite(written.path, why)) return true;
  std::fprintf(stderr, "Cannot %s: %s\n",
               WhatIsRefused(written.path, written.role, written.source).c_str(), why.c_str());
  return false;
}

bool BuildFiles::NoneOverwritten(const OutputCheck& mayWrite) const {
  for (const File& written : files_) {
    if (!IsWritten(written.role)) continue;
    if (!FollowsLinks(written, mayWrite)) return false;
    for (const File& other : files_) {
      if (MayBeWrittenOver(written, other) || !SameFile(written.identity, other.identity))
        continue;
      std::fprintf(stderr, "Cannot %s: '%s' is %s of this build\n",
                   WhatIsRefused(written.path, written.role, written.source).c_str(),
                   other.path.c_str(), RoleText(other.role, other.source).c_str());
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
