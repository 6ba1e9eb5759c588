// A file written under a short temporary name beside the file it is to
// replace, and put in place by one rename: a reader sees the old file or the
// new one, never a part, and a failure leaves the old one.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// How the name of such a temporary file begins.
constexpr char kStagedFilePrefix[] = ".pel";

class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile() { Discard(); }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Makes a new empty file, private to the user, named ".pel" and six
  // random characters, in `folder` ("" for the current folder, else ending
  // in "/"), relative to the folder descriptor `at` (AT_FDCWD: a path).
  // False (errno set) when none can be made; nothing is left then.
  bool Create(const std::string& folder, int at = AT_FDCWD);

  bool IsOpen() const { return fd_ >= 0; }
  // The temporary file's descriptor (open for reading and writing) until it
  // is finished.
  int Fd() const { return fd_; }

  // The temporary file's path (its folder and name), while it exists.
  const std::string& Path() const { return path_; }

  // Gives the file the owner and group, or the group alone, as far as the
  // user may; what the system refuses is left as it is.
  void GiveOwner(uid_t owner, gid_t group);

  // Writes the pieces, forces them to the disk when `toDisk`, gives the
  // file `mode` and closes it. False (errno set) on failure.
  bool Finish(const std::vector<std::string_view>& pieces, mode_t mode, bool toDisk);

  // Gives the finished file the name `target` (relative to the same folder
  // descriptor), replacing what had it. False (errno set) on failure; the
  // temporary file then remains until Discard.
  bool Publish(const std::string& target);

  // Removes the temporary file, if it is still there; errno is kept.
  void Discard();

  // Leaves the file under its temporary name for good.
  void Keep() { path_.clear(); }

 private:
  int at_ = AT_FDCWD;
  int fd_ = -1;
  std::string path_;  // empty once published or discarded
};

// Six characters that no name beside it is likely to have yet.
std::string UniqueNamePart();

// The rights a new file gets: 0666 less the process's file-mode mask.
mode_t NewFileMode();

}  // namespace pelmora
