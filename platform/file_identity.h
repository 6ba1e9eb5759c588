// What tells a file apart from another that took its name: the same file
// stays on the same device under the same number, and while nobody writes
// it, its size and time of last change stay too.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <optional>
#include <string>

namespace pelmora {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
};

bool operator==(const FileIdentity& a, const FileIdentity& b);

// The identity of the file that `path` names (links followed); none (errno
// set) when no file has that name.
std::optional<FileIdentity> ReadFileIdentity(const std::string& path);

}  // namespace pelmora
