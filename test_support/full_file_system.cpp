/*
 * Mounts a small tmpfs, writes the file to keep, then fills the remaining space; the destructor
 * unmounts it.
 */
#include "test_support/full_file_system.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace pelmora::test {

FullFileSystem::FullFileSystem(const std::string& folder, const std::string& keep,
                               const std::string& bytes, bool fill) {
  std::filesystem::create_directories(folder);
  if (geteuid() != 0 || mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
    return;
  // Set only after a successful mount, so the destructor never unmounts anything else.
  path_ = folder;
  std::ofstream(folder + "/" + keep, std::ios::binary) << bytes;
  if (!fill) return;
  int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const std::string block(4096, 'f');
  // Ends when a write stores nothing more, normally because space ran out.
  while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {}
  if (fd >= 0) close(fd);
}

FullFileSystem::~FullFileSystem() {
  if (!path_.empty()) umount2(path_.c_str(), MNT_DETACH);
}

}  // namespace pelmora::test
