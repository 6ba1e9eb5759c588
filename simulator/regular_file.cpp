#include "simulator/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace drovin {

namespace {

bool IsRegular(const struct stat& info) { return S_ISREG(info.st_mode); }

}  // namespace

int OpenRegularFile(const char* path, int access, off_t* size) {
  // Looked at before it is opened, since opening a FIFO or a device may
  // wait or act; looked at again once open, for what may have replaced it.
  struct stat info;
  if (stat(path, &info) != 0) return -1;
  if (!IsRegular(info)) {
    errno = EINVAL;
    return -1;
  }
  const int fd = open(path, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &info) != 0 || !IsRegular(info) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  if (size) *size = info.st_size;
  return fd;
}

}  // namespace drovin
