#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pelmora {

namespace {

// Opens the file when it is a regular file. It is looked at before it is
// opened, since opening a FIFO or a device may wait or act, and again once
// open, for what may have replaced it meanwhile.
int OpenRegular(int folder, const std::string& name, int access, bool followLinks) {
  const int noFollow = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
  struct stat info;
  if (fstatat(folder, name.c_str(), &info, noFollow) != 0) return -1;
  if (!followLinks && S_ISLNK(info.st_mode)) {
    errno = ELOOP;
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  const int fd =
      openat(folder, name.c_str(),
             access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) return -1;
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace

int OpenRegularFile(const std::string& path) { return OpenRegular(AT_FDCWD, path, O_RDONLY, true); }

int OpenRegularFileIn(int folder, const std::string& name) {
  return OpenRegular(folder, name, O_RDONLY, false);
}

int OpenRegularFileToUpdate(const std::string& path) {
  return OpenRegular(AT_FDCWD, path, O_RDWR, true);
}

int OpenRegularFileToWrite(const std::string& path) {
  return OpenRegular(AT_FDCWD, path, O_WRONLY, true);
}

int OpenRegularFileToUpdateIn(int folder, const std::string& name) {
  return OpenRegular(folder, name, O_RDWR, false);
}

bool ReadUpTo(int fd, size_t limit, std::string& bytes) {
  bytes.clear();
  char buffer[65536];
  while (bytes.size() < limit) {
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, limit - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

bool ReadRegularFile(const std::string& path, size_t limit, std::string& bytes) {
  bytes.clear();
  const int fd = OpenRegularFile(path);
  if (fd < 0) return false;
  // One byte more than the limit tells a larger file from one of that size.
  bool read = ReadUpTo(fd, limit == static_cast<size_t>(-1) ? limit : limit + 1, bytes);
  const int error = errno;
  close(fd);
  if (read && bytes.size() > limit) {
    bytes.clear();
    errno = EFBIG;
    return false;
  }
  errno = error;
  return read;
}

}  // namespace pelmora
