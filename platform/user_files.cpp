#include "platform/user_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/regular_file.h"
#include "platform/staged_file.h"

namespace pelmora {

namespace {

constexpr int kMaxLinkHops = 40;  // as many links as the system follows in one path

// Whether a failure to make a new file means that the folder allows none, so
// that an existing file can only be written where it stands. (A full disk is
// not such a case: a write in place could then fail half-way.)
bool NoNewFileAllowed(int error) { return error == EACCES || error == EPERM; }

size_t TotalSize(const std::vector<std::string_view>& pieces) {
  size_t total = 0;
  for (std::string_view piece : pieces) total += piece.size();
  return total;
}

// Reserves room for `length` bytes from the start of the file, so that the
// writes that follow cannot run out of space. Without a file system that can
// reserve, the system fills the holes with zero bytes, which keeps the data.
bool ReserveLength(int fd, size_t length) {
  if (length == 0) return true;
  int error = posix_fallocate(fd, 0, static_cast<off_t>(length));
  errno = error;
  return error == 0;
}

// Writes the bytes into the open file where it stands: a device or a pipe,
// which cannot be replaced, or a regular file that is not to be replaced. A
// regular file first gets room for the whole new length, so that a full disk
// leaves it as it was, and is cut to the bytes' length after them (emptying
// it first would lose it whole on a failure).
bool WriteInto(int fd, const std::vector<std::string_view>& pieces, bool regular, bool toDisk) {
  if (!regular) return WriteAll(fd, pieces);
  const size_t length = TotalSize(pieces);
  if (!ReserveLength(fd, length)) return false;
  size_t at = 0;
  for (std::string_view piece : pieces) {
    if (!WriteAt(fd, piece, static_cast<off_t>(at))) return false;
    at += piece.size();
  }
  return ftruncate(fd, static_cast<off_t>(length)) == 0 && (!toDisk || fsync(fd) == 0);
}

// Closes the descriptor after a write; false (errno set) when the write or
// the closing failed.
bool CloseAfterWrite(int fd, bool written) {
  int error = errno;
  if (close(fd) != 0 && written) return false;
  errno = error;
  return written;
}

// Opens a file found to be a regular file to be written where it stands,
// for writing only or (`update`) for reading too. What replaced it meanwhile
// is not opened when it is no regular file (ENODEV), so that a pipe never
// holds the writer up.
int OpenFoundRegularFile(const std::string& path, bool update) {
  int fd = update ? OpenRegularFileToUpdate(path) : OpenRegularFileToWrite(path);
  if (fd < 0 && errno == EINVAL) errno = ENODEV;
  return fd;
}

bool WriteInPlace(const std::string& path, const std::vector<std::string_view>& pieces,
                  bool regular, bool toDisk) {
  int fd = regular ? OpenFoundRegularFile(path, false)
                   : open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  return CloseAfterWrite(fd, WriteInto(fd, pieces, regular, toDisk));
}

// The rights the new file takes: the old file's, else those of a new file.
// False (errno set) when the old file is a folder or may not be written.
bool RightsToKeep(const std::string& path, mode_t& mode) {
  mode = NewFileMode();
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return true;
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (access(path.c_str(), W_OK) != 0) return false;
  mode = info.st_mode & 07777;
  return true;
}

void SyncFolder(const std::string& folder) {
  int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  fsync(dir);
  close(dir);
}

// Writes a file that has other names where it stands, so that they all see
// the new bytes. The old bytes first go to a copy beside it, on the disk,
// which goes once the new bytes are complete there; a failed write puts the
// old bytes back (and leaves the copy when even that fails). In a folder
// that takes no new file there is no copy: the file is written in place as
// any other there, unless that is refused.
bool RewriteSharedFile(const std::string& target, const std::string& folder,
                       const std::vector<std::string_view>& pieces, bool toDisk,
                       WhereNoNewFile whereNoNewFile) {
  int fd = OpenFoundRegularFile(target, true);
  if (fd < 0) return false;
  struct stat old;
  StagedFile copy;
  if (fstat(fd, &old) != 0) return CloseAfterWrite(fd, false);
  if (!copy.Create(folder)) {
    bool inPlace = NoNewFileAllowed(errno) && whereNoNewFile == WhereNoNewFile::kWriteInPlace;
    return CloseAfterWrite(fd, inPlace && WriteInto(fd, pieces, true, toDisk));
  }
  if (!KeepOldBytes(fd, copy.Fd(), old.st_size) || fsync(copy.Fd()) != 0)
    return CloseAfterWrite(fd, false);
  SyncFolder(folder);  // the copy's name, too, survives a crash
  if (WriteInto(fd, pieces, true, toDisk)) return CloseAfterWrite(fd, true);
  int error = errno;
  if (!PutBackOldBytes(copy.Fd(), fd, old.st_size, static_cast<off_t>(TotalSize(pieces))) ||
      fsync(fd) != 0)
    copy.Keep();
  close(fd);
  errno = error;
  return false;
}

}  // namespace

bool ReplaceFileWhole(const std::string& path, std::string_view bytes, FileSync sync,
                      WhereNoNewFile whereNoNewFile, OtherNames otherNames,
                      NoRegularFile noRegularFile) {
  return ReplaceFileWhole(path, std::vector<std::string_view>{bytes}, sync, whereNoNewFile,
                          otherNames, noRegularFile);
}

bool ReplaceFileWhole(const std::string& path, const std::vector<std::string_view>& pieces,
                      FileSync sync, WhereNoNewFile whereNoNewFile, OtherNames otherNames,
                      NoRegularFile noRegularFile) {
  if (path.empty()) {
    errno = EISDIR;
    return false;
  }
  const bool toDisk = sync == FileSync::kToDisk;
  std::string target = WriteTarget(path);
  if (target.empty()) return false;
  struct stat info;
  const bool exists = stat(target.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    if (noRegularFile == NoRegularFile::kRefuse) {
      errno = ENODEV;
      return false;
    }
    if (!S_ISDIR(info.st_mode)) return WriteInPlace(target, pieces, false, toDisk);
  }
  // What the name ends in a slash for can only be a folder.
  if (path.back() == '/') {
    errno = EISDIR;
    return false;
  }
  mode_t mode;
  if (!RightsToKeep(target, mode)) return false;
  std::string folder = target.substr(0, target.rfind('/') + 1);
  if (exists && info.st_nlink > 1 && otherNames == OtherNames::kSeeNew)
    return RewriteSharedFile(target, folder, pieces, toDisk, whereNoNewFile);
  StagedFile staged;
  if (!staged.Create(folder)) {
    if (exists && NoNewFileAllowed(errno) && whereNoNewFile == WhereNoNewFile::kWriteInPlace)
      return WriteInPlace(target, pieces, true, toDisk);
    return false;
  }
  if (exists) staged.GiveOwner(info.st_uid, info.st_gid);
  if (!staged.Finish(pieces, mode, toDisk) || !staged.Publish(target)) return false;
  if (toDisk) SyncFolder(folder);  // the rename itself reaches the disk with the folder
  return true;
}

std::string WriteTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
    struct stat info;
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::vector<char> text(static_cast<size_t>(info.st_size > 0 ? info.st_size : 4096) + 1);
    ssize_t n = readlink(current.c_str(), text.data(), text.size());
    if (n <= 0 || static_cast<size_t>(n) >= text.size()) {
      if (n >= 0) errno = ENAMETOOLONG;  // the link grew meanwhile
      return "";
    }
    std::string link(text.data(), static_cast<size_t>(n));
    // A relative link counts from the folder that holds it, named as the
    // path names it: the system, not the text, decides what "l/.." is.
    size_t slash = current.rfind('/');
    current = link[0] == '/' || slash == std::string::npos
                  ? link
                  : current.substr(0, slash + 1) + link;
  }
  errno = ELOOP;
  return "";
}

bool WriteAt(int fd, std::string_view bytes, off_t offset) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done,
                             offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

namespace {

// Copies the bytes by reading and writing, where the system cannot copy
// between the two files.
bool CopyByReading(int from, int to, off_t start, off_t end) {
  char buffer[65536];
  for (off_t at = start; at < end;) {
    const ssize_t n =
        pread(from, buffer, static_cast<size_t>(std::min<off_t>(end - at, sizeof buffer)), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAt(to, std::string_view(buffer, static_cast<size_t>(n)), at)) return false;
    at += n;
  }
  return true;
}

// Copies every byte from `start` to `end`, holes as zeros.
bool CopyBytes(int from, int to, off_t start, off_t end) {
  loff_t in = start, out = start;
  while (in < end) {
    const ssize_t n = copy_file_range(from, &in, to, &out, static_cast<size_t>(end - in), 0);
    if (n > 0) continue;
    if (n == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
      return CopyByReading(from, to, in, end);
    return false;
  }
  return true;
}

}  // namespace

bool CopyRange(int from, int to, off_t start, off_t end, bool keepHoles) {
  if (!keepHoles) return CopyBytes(from, to, start, end);
  for (off_t at = start; at < end;) {
    const off_t data = lseek(from, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) return true;  // holes to the end
    if (data < 0) return CopyBytes(from, to, at, end);
    if (data >= end) return true;
    off_t hole = lseek(from, data, SEEK_HOLE);
    if (hole < 0 || hole > end) hole = end;
    if (!CopyBytes(from, to, data, hole)) return false;
    at = hole;
  }
  return true;
}

bool KeepOldBytes(int from, int copy, off_t size) {
  return ftruncate(copy, size) == 0 && CopyRange(from, copy, 0, size, true);
}

bool PutBackOldBytes(int copy, int target, off_t oldSize, off_t written) {
  const off_t covered = std::min(oldSize, written);
  return CopyRange(copy, target, 0, covered, false) && ftruncate(target, oldSize) == 0 &&
         CopyRange(copy, target, covered, oldSize, true);
}

bool WriteAll(int fd, std::vector<std::string_view> pieces) {
  constexpr int kAtOnce = 64;
  size_t next = 0;  // the first piece not yet written whole
  for (;;) {
    while (next < pieces.size() && pieces[next].empty()) ++next;
    if (next == pieces.size()) return true;
    iovec vector[kAtOnce];
    int count = 0;
    for (size_t i = next; i < pieces.size() && count < kAtOnce; ++i)
      vector[count++] = {const_cast<char*>(pieces[i].data()), pieces[i].size()};
    ssize_t n = writev(fd, vector, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    for (auto left = static_cast<size_t>(n); left > 0; ++next) {
      size_t take = std::min(left, pieces[next].size());
      pieces[next].remove_prefix(take);
      left -= take;
      if (!pieces[next].empty()) break;
    }
  }
}

bool ReadFileWhole(const std::string& path, std::string& bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes.clear();
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return n == 0;
}

namespace {

// Renames without replacing what has the new name (EEXIST then).
bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that kind of rename: a second name, then the first goes.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  if (unlink(from.c_str()) == 0) return true;
  int error = errno;
  unlink(to.c_str());
  errno = error;
  return false;
}

}  // namespace

std::string RenameAside(const std::string& path, const std::string& suffix) {
  const int kMaxNumber = 1000;
  for (int number = 1; number <= kMaxNumber; ++number) {
    std::string aside = path + suffix + (number > 1 ? "." + std::to_string(number) : "");
    if (RenameWithoutReplacing(path, aside)) return aside;
    if (errno != EEXIST) return "";
  }
  return "";
}

bool IsWriteFailure(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO || error == EPIPE;
}

}  // namespace pelmora
