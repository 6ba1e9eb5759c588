#include "platform/staged_file.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "platform/user_files.h"

namespace pelmora {

// Random bytes, or, where the system gives none, the clock, the process and a
// count mixed.
std::string UniqueNamePart() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    static uint64_t count = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    bits = (static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
            (static_cast<uint64_t>(getpid()) << 16)) +
           ++count * 0x9E3779B97F4A7C15ull;
  }
  std::string part;
  for (int i = 0; i < 6; ++i, bits /= 62) part += kLetters[bits % 62];
  return part;
}

namespace {

constexpr int kAttempts = 100;

// Tries names ".pel" plus six random characters in `folder` until `take`
// claims one; the name, or empty (errno set) when a try fails for another
// reason than that the name is taken.
std::string ClaimUniqueName(const std::string& folder,
                            const std::function<bool(const std::string&)>& take) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // A short name: the file's own name may be as long as a name can be.
    std::string path = folder + kStagedFilePrefix + UniqueNamePart();
    if (take(path)) return path;
    if (errno != EEXIST) return "";
  }
  return "";
}

}  // namespace

mode_t NewFileMode() {
  // Read without changing the mask: umask() would change it for every
  // thread at once.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("Umask:"))
      return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 0644;
}

bool StagedFile::Create(const std::string& folder, int at) {
  Discard();
  at_ = at;
  path_ = ClaimUniqueName(folder, [&](const std::string& path) {
    fd_ = openat(at, path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return fd_ >= 0;
  });
  return !path_.empty();
}

void StagedFile::GiveOwner(uid_t owner, gid_t group) {
  if (fd_ < 0) return;
  int error = errno;
  if (fchown(fd_, owner, group) != 0) fchown(fd_, static_cast<uid_t>(-1), group);
  errno = error;
}

bool StagedFile::Finish(const std::vector<std::string_view>& pieces, mode_t mode, bool toDisk) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  bool written = WriteAll(fd_, pieces) && (!toDisk || fsync(fd_) == 0) && fchmod(fd_, mode) == 0;
  int error = errno;
  if (close(fd_) != 0 && written) {
    written = false;
    error = errno;
  }
  fd_ = -1;
  errno = error;
  return written;
}

bool StagedFile::Publish(const std::string& target) {
  if (path_.empty() || fd_ >= 0) {
    errno = EBADF;
    return false;
  }
  if (renameat(at_, path_.c_str(), at_, target.c_str()) != 0) return false;
  path_.clear();
  return true;
}

void StagedFile::Discard() {
  int error = errno;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!path_.empty()) unlinkat(at_, path_.c_str(), 0);
  path_.clear();
  errno = error;
}

}  // namespace pelmora
