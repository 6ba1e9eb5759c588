#include "platform/user_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/path_names.h"
#include "platform/regular_file.h"
#include "platform/staged_file.h"
#include "platform/user_files.h"

namespace pelmora {

namespace {

// Why what `info` describes is not the user's own; empty when it is.
std::string ProblemWith(const struct stat& info, const std::string& path) {
  if (info.st_uid != geteuid()) return path + " belongs to another user";
  if (info.st_mode & (S_IWGRP | S_IWOTH)) return path + " can be written by other users";
  return "";
}

// The folder that holds the path's last name: "/" for "/a", "." for "a".
std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : WithoutTrailingSlash(path.substr(0, slash));
}

// Opens the folder `name` in the folder `at` (AT_FDCWD: a path) and checks
// that it is the user's own, through the descriptor: what is checked is what
// is then used. A link is followed only when it is the user's own.
FolderOpening OpenChecked(int at, const std::string& name, const std::string& shown) {
  struct stat info;
  if (fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return {};
  bool link = S_ISLNK(info.st_mode);
  if (link && info.st_uid != geteuid()) return {{}, ProblemWith(info, shown)};
  int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (link ? 0 : O_NOFOLLOW));
  if (fd < 0) return {};
  FolderOpening opening;
  bool known = fstat(fd, &info) == 0;
  if (known) opening.problem = ProblemWith(info, shown);
  if (known && opening.problem.empty())
    opening.folder = UserFolder(fd, shown);
  else
    close(fd);
  return opening;
}

}  // namespace

UserFolder::~UserFolder() {
  if (fd_ >= 0) close(fd_);
}

UserFolder::UserFolder(UserFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

UserFolder& UserFolder::operator=(UserFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

FolderOpening UserFolder::Sub(const std::string& name) const {
  if (fd_ < 0 || name.empty() || name.find('/') != std::string::npos) return {};
  if (mkdirat(fd_, name.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return OpenChecked(fd_, name, Joined(path_, name));
}

bool UserFolder::ReadFile(const std::string& name, size_t limit, std::string& bytes) const {
  bytes.clear();
  int fd = OpenRegularFileIn(fd_, name);
  if (fd < 0) return false;
  struct stat info;
  // One byte more than the limit tells a larger file from one of that size.
  bool usable = fstat(fd, &info) == 0 && ProblemWith(info, name).empty() &&
                ReadUpTo(fd, limit + 1, bytes) && bytes.size() <= limit;
  close(fd);
  if (!usable) bytes.clear();
  return usable;
}

bool UserFolder::ReplaceFile(const std::string& name, std::string_view bytes) const {
  if (fd_ < 0) return false;
  StagedFile staged;
  return staged.Create("", fd_) && staged.Finish({bytes}, 0600, false) && staged.Publish(name);
}

FolderOpening OpenUserFolder(const std::string& path) {
  if (path.empty()) return {};
  std::string folder = WithoutTrailingSlash(path);
  struct stat info;
  if (lstat(folder.c_str(), &info) != 0) {
    if (errno != ENOENT || folder == "/" || folder == ".") return {};
    // Missing: made in the folder above it, when that one is the user's own.
    FolderOpening above = OpenUserFolder(ParentOf(folder));
    if (!above.folder.IsOpen()) return above;
    return above.folder.Sub(folder.substr(folder.rfind('/') + 1));
  }
  return OpenChecked(AT_FDCWD, folder, folder);
}

bool MakeUserFolder(const std::string& path) {
  FolderOpening opening = OpenUserFolder(path);
  if (opening.folder.IsOpen()) return true;
  if (!opening.problem.empty()) errno = EPERM;  // another user's folder: not a system failure
  return false;
}

FolderOpening UserCacheFolder(const std::string& name) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  std::string base;
  if (xdg && xdg[0] == '/')
    base = xdg;
  else if (home && home[0] == '/')
    base = Joined(WithoutTrailingSlash(home), ".cache");
  else
    return {};
  return OpenUserFolder(Joined(WithoutTrailingSlash(base), name));
}

}  // namespace pelmora
