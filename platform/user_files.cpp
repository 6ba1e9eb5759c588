#include "platform/user_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace pelmora {

namespace {

// The rights a new file gets: 0666 less the process's file-mode mask, read
// without changing it (umask() would change it for every thread at once).
mode_t NewFileMode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("Umask:"))
      return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 0644;
}

// The file a path names, through a link; empty (errno set) when a link
// cannot be followed.
std::string LinkTarget(const std::string& path) {
  std::error_code failure;
  if (!std::filesystem::is_symlink(path, failure)) return path;
  std::filesystem::path real = std::filesystem::weakly_canonical(path, failure);
  if (failure) {
    errno = failure.value();
    return "";
  }
  return real.string();
}

// True when the path names something that is there but is no regular file
// or folder: a device, a pipe, a socket.
bool IsSpecialFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

// Writes the bytes into a device or a pipe as it stands: such a file cannot be
// replaced, and a new file in its place would take its name.
bool WriteInPlace(const std::string& path, const std::vector<std::string_view>& pieces) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  bool written = WriteAll(fd, pieces);
  int error = errno;
  if (close(fd) != 0 && written) return false;
  errno = error;
  return written;
}

// The rights the new file takes: the old file's, else those of a new file.
// False (errno set) when the old file is a folder or may not be written.
bool RightsToKeep(const std::string& path, mode_t& mode) {
  mode = NewFileMode();
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return true;
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (access(path.c_str(), W_OK) != 0) return false;
  mode = info.st_mode & 07777;
  return true;
}

void SyncFolder(const std::string& folder) {
  int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  fsync(dir);
  close(dir);
}

}  // namespace

bool MakeUserFolder(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0700);
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         access(path.c_str(), W_OK | X_OK) == 0;
}

std::string UserCacheFolder(const std::string& name) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  std::string base;
  if (xdg && xdg[0] == '/')
    base = xdg;
  else if (home && home[0] == '/')
    base = std::string(home) + "/.cache";
  else
    return "";
  std::string folder = base + "/" + name;
  return MakeUserFolder(folder) ? folder : "";
}

bool ReplaceFileWhole(const std::string& path, std::string_view bytes, FileSync sync) {
  return ReplaceFileWhole(path, std::vector<std::string_view>{bytes}, sync);
}

bool ReplaceFileWhole(const std::string& path, const std::vector<std::string_view>& pieces,
                      FileSync sync) {
  if (path.empty() || path.back() == '/') {
    errno = EISDIR;
    return false;
  }
  std::string target = LinkTarget(path);
  if (!target.empty() && IsSpecialFile(target)) return WriteInPlace(target, pieces);
  mode_t mode;
  if (target.empty() || !RightsToKeep(target, mode)) return false;
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temporary = folder + "." + name + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  const bool toDisk = sync == FileSync::kToDisk;
  bool written = WriteAll(fd, pieces) && (!toDisk || fsync(fd) == 0) && fchmod(fd, mode) == 0;
  int error = errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && rename(temporary.c_str(), target.c_str()) == 0) {
    if (toDisk) SyncFolder(folder);  // the rename itself reaches the disk with the folder
    return true;
  }
  if (written) error = errno;  // the rename's
  unlink(temporary.c_str());
  errno = error;
  return false;
}

bool WriteAll(int fd, std::vector<std::string_view> pieces) {
  constexpr int kAtOnce = 64;
  size_t next = 0;  // the first piece not yet written whole
  for (;;) {
    while (next < pieces.size() && pieces[next].empty()) ++next;
    if (next == pieces.size()) return true;
    iovec vector[kAtOnce];
    int count = 0;
    for (size_t i = next; i < pieces.size() && count < kAtOnce; ++i)
      vector[count++] = {const_cast<char*>(pieces[i].data()), pieces[i].size()};
    ssize_t n = writev(fd, vector, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    for (auto left = static_cast<size_t>(n); left > 0; ++next) {
      size_t take = std::min(left, pieces[next].size());
      pieces[next].remove_prefix(take);
      left -= take;
      if (!pieces[next].empty()) break;
    }
  }
}

std::FILE* CreateOutputFile(const char* path) {
  struct stat info;
  if (lstat(path, &info) == 0 && S_ISREG(info.st_mode)) unlink(path);
  return std::fopen(path, "wb");
}

bool ReadFileWhole(const std::string& path, std::string& bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes.clear();
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return n == 0;
}

namespace {

// Renames without replacing what has the new name (EEXIST then).
bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that kind of rename: a second name, then the first goes.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  if (unlink(from.c_str()) == 0) return true;
  int error = errno;
  unlink(to.c_str());
  errno = error;
  return false;
}

}  // namespace

std::string RenameAside(const std::string& path, const std::string& suffix) {
  const int kMaxNumber = 1000;
  for (int number = 1; number <= kMaxNumber; ++number) {
    std::string aside = path + suffix + (number > 1 ? "." + std::to_string(number) : "");
    if (RenameWithoutReplacing(path, aside)) return aside;
    if (errno != EEXIST) return "";
  }
  return "";
}

}  // namespace pelmora
