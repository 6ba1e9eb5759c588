/*
 * Takes a file's device, inode, size and modification time from a single stat call; two identities
 * are equal only when all of these match, down to the nanosecond.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

namespace pelmora {

bool operator==(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

std::optional<FileIdentity> ReadFileIdentity(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

}  // namespace pelmora
