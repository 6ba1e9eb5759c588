#include "platform/caller_descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/folder_listing.h"

namespace pelmora {

namespace {

// One descriptor open at the start, and the file it leads to.
struct CallersDescriptor {
  int fd;
  dev_t device;
  ino_t inode;
};

std::vector<CallersDescriptor>& Noted() {
  static std::vector<CallersDescriptor> noted;
  return noted;
}

// Whether the descriptor is open, with the file it leads to in `info`.
bool LeadsTo(int fd, struct stat& info) { return fcntl(fd, F_GETFD) >= 0 && fstat(fd, &info) == 0; }

// The number that `name` spells (digits only), or -1.
int NumberOf(const std::string& name) {
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::atoi(name.c_str());
}

// Whether the folder open as `folder` is this process's own descriptor folder.
bool IsOwnDescriptorFolder(int folder) {
  struct stat own, given;
  return stat("/proc/self/fd", &own) == 0 && fstat(folder, &given) == 0 &&
         own.st_dev == given.st_dev && own.st_ino == given.st_ino;
}

}  // namespace

void NoteCallersDescriptors() {
  std::vector<CallersDescriptor>& noted = Noted();
  noted.clear();
  auto note = [&noted](int fd) {
    struct stat info;
    if (LeadsTo(fd, info)) noted.push_back({fd, info.st_dev, info.st_ino});
  };
  const int listing = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing >= 0) {
    ForEachEntryName(listing, [&](const char* name) {
      const int fd = NumberOf(name);
      if (fd >= 0 && fd != listing) note(fd);
    });
    close(listing);
    return;
  }
  // Without the system's process folder: the first descriptors, looked at one by one.
  for (int fd = 0; fd < 1024; ++fd) note(fd);
}

int CallersDescriptorAt(int folder, const std::string& name) {
  struct stat target, now;
  const int number = NumberOf(name);
  if (number < 0 || fstatat(folder, name.c_str(), &target, 0) != 0) {
    errno = ENOENT;
    return -1;
  }
  const bool own = IsOwnDescriptorFolder(folder);
  for (const CallersDescriptor& noted : Noted()) {
    if (own && noted.fd != number) continue;
    if (noted.device == target.st_dev && noted.inode == target.st_ino && LeadsTo(noted.fd, now) &&
        now.st_dev == target.st_dev && now.st_ino == target.st_ino)
      return noted.fd;
  }
  errno = ENOENT;
  return -1;
}

}  // namespace pelmora
