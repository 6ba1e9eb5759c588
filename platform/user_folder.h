// Folders of the user's own: owned by the process's user and writable by
// nobody else, held open by descriptor, so that no other user can put,
// replace or remove anything in them, whatever later happens to their paths.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmora {

struct FolderOpening;

class UserFolder {
 public:
  UserFolder() = default;  // none
  UserFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~UserFolder();
  UserFolder(UserFolder&& other) noexcept;
  UserFolder& operator=(UserFolder&& other) noexcept;
  UserFolder(const UserFolder&) = delete;
  UserFolder& operator=(const UserFolder&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }

  // The folder `name` in this one, made (private to the user) when missing,
  // and checked as this one was.
  FolderOpening Sub(const std::string& name) const;

  // The file `name` in this folder, when it is a regular file of the user's
  // own of at most `limit` bytes; a link is not followed.
  bool ReadFile(const std::string& name, size_t limit, std::string& bytes) const;

  // Writes the file `name` whole: a new file private to the user, then
  // renamed over the old name (a link of that name is replaced, never
  // followed). A failure leaves the old file.
  bool ReplaceFile(const std::string& name, std::string_view bytes) const;

 private:
  int fd_ = -1;
  std::string path_;
};

struct FolderOpening {
  UserFolder folder;
  // Why a folder that is there, or would be made, is refused: another user
  // owns it or may write to it ("/tmp can be written by other users"). Empty
  // when the folder is open, or when it cannot be had for a plain reason
  // (not a folder, no rights).
  std::string problem;
};

// Opens the folder at `path`. Missing folders of the path are made (private
// to the user), but only inside a folder of the user's own. A folder reached
// through a link counts when the link is the user's own.
FolderOpening OpenUserFolder(const std::string& path);

// The same, for callers that only need the folder to be there: false with
// errno set (EPERM for a folder another user owns or may write).
bool MakeUserFolder(const std::string& path);

// The folder `name` in the user's cache folder ($XDG_CACHE_HOME when it is a
// full path, else ~/.cache), as OpenUserFolder opens it. Neither: not open,
// with no problem.
FolderOpening UserCacheFolder(const std::string& name);

}  // namespace pelmora
