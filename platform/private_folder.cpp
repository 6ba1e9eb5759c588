#include "platform/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/folder_listing.h"
#include "platform/staged_file.h"

namespace pelmora {

namespace {

constexpr int kMaxDepth = 16;      // deeper folders are not made by a run
constexpr int kPasses = 8;         // rounds over a folder whose entries keep coming
constexpr int kAttempts = 100;     // names tried before giving up
constexpr size_t kNameLength = 6;  // the random part of a name

bool RemoveTreeAt(int at, const char* name, int depth);

// Removes everything in the open folder. True when it is empty afterwards.
bool EmptyFolder(int folder, int depth) {
  for (int pass = 0; pass < kPasses; ++pass) {
    bool removedAny = false, failed = false;
    if (lseek(folder, 0, SEEK_SET) < 0) return false;
    failed = !ForEachEntryName(folder, [&](const char* name) {
      if (RemoveTreeAt(folder, name, depth + 1))
        removedAny = true;
      else
        failed = true;
    }) || failed;
    if (!removedAny && !failed) return true;
    if (!removedAny) return false;
  }
  return false;
}

bool RemoveTreeAt(int at, const char* name, int depth) {
  if (unlinkat(at, name, 0) == 0 || errno == ENOENT) return true;
  if (errno != EISDIR && errno != EPERM) return false;
  if (depth > kMaxDepth) return false;
  const int folder = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return errno == ENOENT;
  EmptyFolder(folder, depth);
  close(folder);
  return unlinkat(at, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// Whether `name` is `prefix` and kNameLength more characters.
bool HasMadeName(const std::string& name, const std::string& prefix) {
  return name.size() == prefix.size() + kNameLength && name.compare(0, prefix.size(), prefix) == 0;
}

// Whether the open folder `fd` is still the entry `name` of `at`.
bool StillNamed(int at, const std::string& name, int fd) {
  struct stat open, named;
  return fstat(fd, &open) == 0 && open.st_nlink > 0 &&
         fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

bool RemoveFolderTree(int at, const char* name) { return RemoveTreeAt(at, name, 0); }

bool LockedFolder::Create(int at, const std::string& prefix) {
  Remove();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = prefix + UniqueNamePart();
    if (mkdirat(at, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    const int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;  // taken away already
    // Locked, and still the folder made: a run that removed it before the
    // lock leaves an unnamed folder, which is given up.
    if (flock(fd, LOCK_EX) == 0 && StillNamed(at, name, fd)) {
      at_ = fcntl(at, F_DUPFD_CLOEXEC, 3);
      if (at_ < 0) {
        int error = errno;
        unlinkat(at, name.c_str(), AT_REMOVEDIR);
        close(fd);
        errno = error;
        return false;
      }
      fd_ = fd;
      name_ = name;
      return true;
    }
    close(fd);
  }
  errno = EEXIST;
  return false;
}

void LockedFolder::Remove() {
  if (fd_ < 0) return;
  const int error = errno;
  RemoveFolderTree(at_, name_.c_str());
  close(fd_);
  close(at_);
  fd_ = at_ = -1;
  name_.clear();
  errno = error;
}

void RemoveAbandonedFolders(int at, const std::string& prefix) {
  const int listing = openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* folder = fdopendir(listing);
  if (!folder) {
    close(listing);
    return;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(folder))
    if (HasMadeName(entry->d_name, prefix)) names.push_back(entry->d_name);
  closedir(folder);
  for (const std::string& name : names) {
    const int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info;
    // Removed while locked, so that a run that makes the same name anew
    // meanwhile finds its folder gone and makes another.
    if (fstat(fd, &info) == 0 && info.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        StillNamed(at, name, fd))
      RemoveFolderTree(at, name.c_str());
    close(fd);
  }
}

}  // namespace pelmora
