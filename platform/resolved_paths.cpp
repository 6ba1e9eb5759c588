/*
 * Resolves paths by asking the file system, not by their text alone. ResolveDotDot rebuilds a path
 * name by name and looks at links only where a ".." follows, while the other two functions compare
 * device and inode numbers. Nothing is cached, so an answer holds only for the moment it is given.
 */
#include "platform/resolved_paths.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace pelmora {

namespace {

bool IsLink(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The folder above `path` (absolute, without "." or ".." in it), as the
// system reaches it through "..".
std::string FolderAbove(std::string path) {
  // With /a/link pointing to /x/y, the folder above is /x, not /a. When realpath fails, as for a
  // dangling link, the path keeps its text and just loses its last name.
  if (IsLink(path)) {
    std::unique_ptr<char, decltype(&free)> target(realpath(path.c_str(), nullptr), &free);
    if (target) path = target.get();
  }
  size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

bool SameIdentity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string ResolveDotDot(const std::string& path) {
  if (path.empty() || path.front() != '/') return path;
  std::string resolved = "/";
  size_t start = 0;
  while (start < path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string name = path.substr(start, slash - start);
    start = slash + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      resolved = FolderAbove(resolved);
      continue;
    }
    if (resolved.back() != '/') resolved += '/';
    resolved += name;
  }
  // The loop drops empty names, so a final slash is put back here: /a/b/../ gives /a/.
  if (path.back() == '/' && resolved.back() != '/') resolved += '/';
  return resolved;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         SameIdentity(first, second);
}

bool IsInsideFolder(const std::string& inner, const std::string& outer) {
  struct stat target;
  if (stat(outer.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return false;
  int fd = open(inner.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  bool inside = false;
  // Up through ".." until the folder is found or the root (its own "..") is reached.
  while (fd >= 0 && !inside) {
    struct stat here;
    if (fstat(fd, &here) != 0) break;
    inside = SameIdentity(here, target);
    int above = openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat up;
    // A failed step up also counts as the root, so the walk ends and the answer stays what the
    // comparison above found.
    bool atRoot = above < 0 || fstat(above, &up) != 0 || SameIdentity(up, here);
    close(fd);
    fd = atRoot ? -1 : above;
    if (atRoot && above >= 0) close(above);
  }
  if (fd >= 0) close(fd);
  return inside;
}

}  // namespace pelmora
