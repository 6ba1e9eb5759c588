#include "preprocessor/cache_bound.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/private_folder.h"
#include "platform/regular_file.h"
#include "preprocessor/preprocessor_program.h"

namespace embrith {

namespace {

// The record of the room left before the next trim: its decimal number of
// bytes and a line feed. It is rewritten in place under a lock, so that
// builds that run at once count each other's texts; a damaged record only
// brings the next trim forward.
constexpr const char* kRoomRecord = "room-left";

constexpr size_t kBlock = 4096;

struct CountedFile {
  timespec used;
  std::string name;
  size_t space;
};

bool UsedBefore(const CountedFile& a, const CountedFile& b) {
  return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec
                                        : a.used.tv_nsec < b.used.tv_nsec;
}

// The files a trim may delete, the least recently used first. The folder is
// opened anew, so that it is read from its start each time (a copy of the
// descriptor would share where the last reading ended).
std::vector<CountedFile> TrimmableFiles(const pelmora::UserFolder& folder) {
  std::vector<CountedFile> files;
  int fd = openat(folder.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (!dir) {
    if (fd >= 0) close(fd);
    return files;
  }
  while (dirent* entry = readdir(dir)) {
    struct stat info;
    if (fstatat(folder.Descriptor(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && !IsLastingRecord(entry->d_name))
      files.push_back({info.st_mtim, entry->d_name, SpaceOf(static_cast<size_t>(info.st_size))});
  }
  closedir(dir);
  std::sort(files.begin(), files.end(), UsedBefore);
  return files;
}

// Trims the folder to the bound less the margin; the room then left below
// the bound.
size_t TrimFolder(const pelmora::UserFolder& folder, const CacheLimits& limits) {
  const std::vector<CountedFile> files = TrimmableFiles(folder);
  size_t total = 0;
  for (const auto& file : files) total += file.space;
  const size_t target = limits.bound > limits.margin ? limits.bound - limits.margin : 0;
  for (size_t i = 0; i < files.size() && total > target; ++i)
    if (unlinkat(folder.Descriptor(), files[i].name.c_str(), 0) == 0) total -= files[i].space;
  return total < limits.bound ? limits.bound - total : 0;
}

// The room the record holds; 0 when it holds no plain number up to the bound.
size_t RoomRecorded(const std::string& text, const CacheLimits& limits) {
  if (text.size() < 2 || text.size() > 21 || text.back() != '\n') return 0;
  size_t room = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    room = room * 10 + static_cast<size_t>(text[i] - '0');
  }
  return room <= limits.bound ? room : 0;
}

// The record, open for reading and writing. An entry of its name that is
// not a regular file (a folder, a FIFO, a link) is none the cache wrote: it
// is removed with all it holds, and the record is made anew. -1 when no
// record can be had.
int OpenRoomRecord(const pelmora::UserFolder& folder) {
  struct stat info;
  if (fstatat(folder.Descriptor(), kRoomRecord, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(info.st_mode))
    pelmora::RemoveFolderTree(folder.Descriptor(), kRoomRecord);
  const int fd = openat(folder.Descriptor(), kRoomRecord,
                        O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

}  // namespace

size_t SpaceOf(size_t size) { return (size + kBlock - 1) / kBlock * kBlock; }

bool IsLastingRecord(const std::string& name) {
  return name == kRoomRecord || name.rfind(kProgramRecordPrefix, 0) == 0;
}

void NoteKept(const pelmora::UserFolder& folder, size_t size, const CacheLimits& limits) {
  if (!folder.IsOpen()) return;
  const int fd = OpenRoomRecord(folder);
  if (fd < 0) {  // no record can be kept: every keep trims
    TrimFolder(folder, limits);
    return;
  }
  // Where the file system has no locks, builds at once may count fewer bytes
  // than they kept; the folder is still trimmed.
  flock(fd, LOCK_EX);
  std::string text;
  if (!pelmora::ReadUpTo(fd, 32, text)) text.clear();  // unreadable: the room is used up
  size_t room = RoomRecorded(text, limits);
  const size_t space = SpaceOf(size);
  room = room >= space ? room - space : TrimFolder(folder, limits);
  text = std::to_string(room) + "\n";
  const bool recorded =
      pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
      ftruncate(fd, static_cast<off_t>(text.size())) == 0;
  if (!recorded) unlinkat(folder.Descriptor(), kRoomRecord, 0);  // the next keep trims
  close(fd);  // and the lock with it
}

}  // namespace embrith
