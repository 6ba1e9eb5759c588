// A full disk for tests: a small file system mounted for the test and filled
// up, where the test may mount one (as root).
#pragma once

#include <string>

namespace pelmora::test {

class FullFileSystem {
 public:
  // Mounts a 64 KB tmpfs on `folder` (made when missing); `keep` is written
  // there first, with `bytes`, before the rest fills up (unless `fill` is
  // false: a small disk). Path() is empty when no file system could be
  // mounted.
  FullFileSystem(const std::string& folder, const std::string& keep, const std::string& bytes,
                 bool fill = true);
  // Unmounts it.
  ~FullFileSystem();
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace pelmora::test
