/*
 * Keeps a set of notes as empty files whose names carry all the data: creating, looking up and
 * unlinking a file adds, tests and removes a note. The calls share one descriptor of the record's
 * folder and build names from the holder's device and inode.
 */
#include "platform/folder_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/folder_listing.h"
#include "platform/user_folder.h"

namespace pelmora {

// Opened once.
int RecordFolderDescriptor() {
  // The first result stays for the life of the process, a -1 included.
  static const int fd = [] {
    FolderOpening cache = UserCacheFolder("pelmora");
    if (cache.folder.IsOpen()) cache = cache.folder.Sub("private-folders");
    if (!cache.folder.IsOpen()) return -1;
    // The copy stays open independently of `cache`, which ends with this function. Starting at 3
    // keeps it off the standard streams.
    return fcntl(cache.folder.Descriptor(), F_DUPFD_CLOEXEC, 3);
  }();
  return fd;
}

namespace {

// "<device>-<inode>-": the start of the names noted for the folder.
std::string HolderPart(const struct stat& holder) {
  // Two numbers of at most 16 hex digits, two dashes and the end mark need 35 bytes. Device 0x801
  // and inode 0x1f give "801-1f-".
  char part[64];
  std::snprintf(part, sizeof part, "%llx-%llx-", static_cast<unsigned long long>(holder.st_dev),
                static_cast<unsigned long long>(holder.st_ino));
  return part;
}

}  // namespace

std::string RecordName(const struct stat& holder, const std::string& name) {
  return HolderPart(holder) + name;
}

bool RecordFolder(const struct stat& holder, const std::string& name) {
  const int records = RecordFolderDescriptor();
  if (records < 0) return false;
  // Without O_EXCL, noting a folder twice succeeds; a symbolic link under that name makes the call
  // fail.
  const int fd = openat(records, RecordName(holder, name).c_str(),
                        O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool IsFolderRecorded(const struct stat& holder, const std::string& name) {
  const int records = RecordFolderDescriptor();
  struct stat info;
  return records >= 0 &&
         fstatat(records, RecordName(holder, name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

void ForgetFolder(const struct stat& holder, const std::string& name) {
  const int records = RecordFolderDescriptor();
  if (records >= 0) unlinkat(records, RecordName(holder, name).c_str(), 0);
}

std::vector<std::string> RecordedFolders(const struct stat& holder, const std::string& prefix) {
  std::vector<std::string> names;
  const int records = RecordFolderDescriptor();
  if (records < 0) return names;
  // Opening "." anew gives a read position of its own; a duplicate would share it and start where
  // the last listing ended.
  const int listing = openat(records, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return names;
  const std::string start = HolderPart(holder) + prefix;
  ForEachEntryName(listing, [&](const char* name) {
    const std::string entry = name;
    // With prefix "run-", the entry "801-1f-run-7" matches and is cut after "801-1f-", which gives
    // "run-7".
    if (entry.compare(0, start.size(), start) == 0)
      names.push_back(entry.substr(start.size() - prefix.size()));
  });
  close(listing);
  return names;
}

}  // namespace pelmora
