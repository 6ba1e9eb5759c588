#include "platform/private_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/folder_listing.h"
#include "platform/folder_record.h"
#include "platform/regular_file.h"
#include "platform/staged_file.h"

namespace pelmora {

namespace {

constexpr int kMaxDepth = 16;      // deeper folders are not made by a run
constexpr int kPasses = 8;         // rounds over a folder whose entries keep coming
constexpr int kAttempts = 100;     // names tried before giving up

constexpr char kMarkHeader[] = "pelmora private folder\n";  // the mark's first line
constexpr size_t kMarkLimit = 1 << 20;                      // a mark larger than that is no mark

bool RemoveTreeAt(int at, const char* name, int depth);

// Removes everything in the open folder, a mark last: a run killed meanwhile
// leaves a folder still marked. True when it is empty afterwards.
bool EmptyFolder(int folder, int depth) {
  bool emptied = false;
  for (int pass = 0; pass < kPasses && !emptied; ++pass) {
    bool removedAny = false, failed = false;
    if (lseek(folder, 0, SEEK_SET) < 0) return false;
    failed = !ForEachEntryName(folder, [&](const char* name) {
      if (std::strcmp(name, kFolderMark) == 0) return;
      if (RemoveTreeAt(folder, name, depth + 1))
        removedAny = true;
      else
        failed = true;
    }) || failed;
    emptied = !removedAny && !failed;
    if (!removedAny && !emptied) return false;
  }
  return emptied && (unlinkat(folder, kFolderMark, 0) == 0 || errno == ENOENT);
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

// Whether the open folder `fd` is still the entry `name` of `at`.
bool StillNamed(int at, const std::string& name, int fd) {
  struct stat open, named;
  return fstat(fd, &open) == 0 && open.st_nlink > 0 &&
         fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Writes the mark into the folder just made; its descriptor, or -1.
int MakeMark(int folder) {
  const int mark = openat(folder, kFolderMark,
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0600);
  if (mark < 0) return -1;
  if (write(mark, kMarkHeader, sizeof kMarkHeader - 1) ==
      static_cast<ssize_t>(sizeof kMarkHeader - 1))
    return mark;
  const int error = errno;
  close(mark);
  errno = error;
  return -1;
}

// Whether the open folder is the user's and only the user may enter it, as
// a run makes its folders.
bool IsUsersPrivateFolder(int folder) {
  struct stat info;
  return fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & 07777) == 0700;
}

// The entries the mark of the open folder lists, each ended by a zero byte
// (a name may hold any other byte); false when the folder is not one a run
// made: not the user's, not of mode 0700, or without a mark of the user's.
// A mark cut short in its first line (a run killed while making it) lists
// nothing.
bool ReadMark(int folder, std::vector<std::string>& entries) {
  struct stat info;
  if (!IsUsersPrivateFolder(folder)) return false;
  const int mark = OpenRegularFileIn(folder, kFolderMark);
  if (mark < 0) return false;
  std::string text;
  const bool read = fstat(mark, &info) == 0 && info.st_uid == geteuid() && info.st_nlink == 1 &&
                    ReadUpTo(mark, kMarkLimit, text);
  close(mark);
  const std::string_view header = kMarkHeader;
  if (!read || !(text.starts_with(header) || header.starts_with(text))) return false;
  for (size_t at = header.size(), end; (end = text.find('\0', at)) != std::string::npos;
       at = end + 1)
    entries.push_back(text.substr(at, end - at));
  return true;
}

// Whether `name` is an entry that the mark lists.
bool IsListed(const std::vector<std::string>& entries, const std::string& name) {
  for (const std::string& entry : entries) {
    if (entry == name) return true;
    if (!entry.empty() && entry.back() == '*' &&
        name.compare(0, entry.size() - 1, entry, 0, entry.size() - 1) == 0)
      return true;
  }
  return false;
}

// Removes the entries of the open folder that its mark lists, then the mark
// and the folder, which stays when it holds anything else.
void RemoveMarkedEntries(int at, const std::string& name, int folder,
                         const std::vector<std::string>& entries) {
  const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  std::vector<std::string> names;
  ForEachEntryName(listing, [&](const char* entry) { names.push_back(entry); });
  close(listing);
  for (const std::string& entry : names)
    if (entry != kFolderMark && IsListed(entries, entry)) RemoveTreeAt(folder, entry.c_str(), 1);
  unlinkat(folder, kFolderMark, 0);
  unlinkat(at, name.c_str(), AT_REMOVEDIR);
}

// Removes the folder `name` of `at` when a killed run left it. False while
// a running process holds it (its record then stays).
bool RemoveIfAbandoned(int at, const std::string& name, const AbandonedFolderUse& beforeRemoval) {
  const int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return true;  // gone, or not a folder: nothing of a run
  std::vector<std::string> entries;
  // Removed while locked, so that a run that makes the same name anew
  // meanwhile finds its folder gone and makes another.
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (free && StillNamed(at, name, fd)) {
    if (ReadMark(fd, entries)) {
      if (beforeRemoval) beforeRemoval(fd, name);
      RemoveMarkedEntries(at, name, fd, entries);
    } else if (IsUsersPrivateFolder(fd)) {
      // A run killed before it marked its folder left it empty; a folder
      // that holds anything stays.
      unlinkat(at, name.c_str(), AT_REMOVEDIR);
    }
  }
  close(fd);
  return free;
}

}  // namespace

const char kFolderMark[] = ".pelmora-mark";

bool RemoveFolderTree(int at, const char* name) { return RemoveTreeAt(at, name, 0); }

bool LockedFolder::Create(int at, const std::string& prefix, bool recorded) {
  Remove();
  struct stat holder;
  if (fstat(at, &holder) != 0) return false;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = prefix + UniqueNamePart();
    // Noted first: a run killed at any later moment leaves a folder that
    // the record names.
    const bool noted = recorded && RecordFolder(holder, name);
    if (mkdirat(at, name.c_str(), 0700) != 0) {
      const int error = errno;
      if (noted) ForgetFolder(holder, name);
      if (error == EEXIST) continue;
      errno = error;
      return false;
    }
    const int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;  // taken away already
    // Locked, and still the folder made: a run that removed it before the
    // lock leaves an unnamed folder, which is given up.
    if (flock(fd, LOCK_EX) == 0 && StillNamed(at, name, fd)) {
      at_ = fcntl(at, F_DUPFD_CLOEXEC, 3);
      if (at_ < 0) {
        const int error = errno;
        unlinkat(at, name.c_str(), AT_REMOVEDIR);
        if (noted) ForgetFolder(holder, name);
        close(fd);
        errno = error;
        return false;
      }
      // Only a later run that finds the folder in the record reads its mark.
      // Without room for it (a full disk) the folder serves unmarked: should
      // the run be killed, it stays.
      if (noted) {
        mark_ = MakeMark(fd);
        if (mark_ < 0) unlinkat(fd, kFolderMark, 0);
      }
      Note(std::string(kStagedFilePrefix) + "*");  // files written whole in it
      // A run that found the folder missing before it was made took the
      // note away.
      recorded_ = noted && (IsFolderRecorded(holder, name) || RecordFolder(holder, name));
      fd_ = fd;
      name_ = name;
      return true;
    }
    close(fd);
  }
  errno = EEXIST;
  return false;
}

void LockedFolder::Note(const std::string& name) {
  if (mark_ < 0) return;
  const std::string entry = name + '\0';
  (void)!write(mark_, entry.data(), entry.size());
}

bool LockedFolder::RecordedAt(int& records, std::string& name) const {
  struct stat holder;
  if (!recorded_ || fstat(at_, &holder) != 0) return false;
  records = RecordFolderDescriptor();
  name = RecordName(holder, name_);
  return records >= 0;
}

void LockedFolder::Remove() {
  if (fd_ < 0) return;
  const int error = errno;
  RemoveFolderTree(at_, name_.c_str());
  struct stat holder;
  if (recorded_ && fstat(at_, &holder) == 0) ForgetFolder(holder, name_);
  close(mark_);
  close(fd_);
  close(at_);
  fd_ = at_ = mark_ = -1;
  recorded_ = false;
  name_.clear();
  errno = error;
}

void RemoveAbandonedFolders(int at, const std::string& prefix,
                            const AbandonedFolderUse& beforeRemoval) {
  struct stat holder;
  if (fstat(at, &holder) != 0) return;
  for (const std::string& name : RecordedFolders(holder, prefix))
    if (RemoveIfAbandoned(at, name, beforeRemoval)) ForgetFolder(holder, name);
}

}  // namespace pelmora
