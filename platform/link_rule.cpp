#include "platform/link_rule.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/path_names.h"

namespace pelmora {

namespace {

constexpr int kMaxLinkHops = 40;  // as many links as the system follows in one path

// The names of a path, in order; "" and "." are dropped.
void PushNames(const std::string& path, std::deque<std::string>& names) {
  std::deque<std::string> found;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string name = path.substr(start, slash - start);
    if (!name.empty() && name != ".") found.push_back(name);
    start = slash + 1;
  }
  names.insert(names.begin(), found.begin(), found.end());
}

// The folder above `folder` as text: `folder` is free of links, so its
// parent is its text parent.
std::string ParentOf(const std::string& folder) {
  size_t slash = folder.rfind('/');
  if (folder.empty() || folder.ends_with("..") || slash == std::string::npos)
    return Joined(folder, "..");
  return slash == 0 ? "/" : folder.substr(0, slash);
}

// Whether a link with `link`'s owner in the folder described by `folder` may
// be followed by this process.
bool LinkMayBeFollowed(const struct stat& link, const struct stat& folder) {
  const mode_t shared = S_ISVTX | S_IWOTH;
  if ((folder.st_mode & shared) != shared) return true;
  return link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

// A folder held open only to find names in it.
class FolderHandle {
 public:
  explicit FolderHandle(int fd) : fd_(fd) {}
  ~FolderHandle() {
    if (fd_ >= 0) close(fd_);
  }
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  // Moves to the folder `name` in this one (a link there is not followed).
  bool Enter(const char* name) {
    int next = openat(fd_, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return false;
    close(fd_);
    fd_ = next;
    return true;
  }
  // Moves to where the link `name` in this one leads, as the system
  // follows it.
  bool EnterFollowing(const char* name) {
    int next = openat(fd_, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (next < 0) return false;
    close(fd_);
    fd_ = next;
    return true;
  }
  bool Restart(const char* path) {
    if (fd_ >= 0) close(fd_);
    fd_ = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd_ >= 0;
  }

 private:
  int fd_;
};

// Whether the folder is one of the system's process folders (/proc), whose
// links (a process's own folder, its open descriptors) the system follows
// to what it holds open, whatever their text says.
bool IsProcessFolder(int folder) {
  struct statfs info;
  return fstatfs(folder, &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

// The text of the link `name` in the folder; empty when it cannot be read.
std::string LinkText(int folder, const std::string& name) {
  std::string text(PATH_MAX, '\0');
  ssize_t n = readlinkat(folder, name.c_str(), text.data(), text.size());
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

}  // namespace

namespace {

// How a walk along a path ended.
enum class WalkEnd {
  kReached,  // at the last name, which is no link (or does not exist)
  kRefused,  // at a link the rule does not follow; `why` names it
  kLost,     // the path leads nowhere (errno set)
};

// Walks the path folder by folder through descriptors, as the system does,
// so that it needs no right to the folders above the current one, following
// the links that the rule lets it follow. `folder` ends at the folder that
// holds the last name, `last` is that name and `shown` that folder's text.
// A link in a process folder is followed as the system follows it; one that
// is the last name (an open descriptor) is where the walk ends.
WalkEnd Walk(const std::string& path, FolderHandle& folder, std::string& last, std::string& shown,
             std::string& why) {
  why.clear();
  const bool fromRoot = !path.empty() && path[0] == '/';
  if (!folder.Restart(fromRoot ? "/" : ".")) return WalkEnd::kLost;
  shown = "/";
  if (!fromRoot) {
    std::error_code failure;
    shown = std::filesystem::current_path(failure).string();
    if (failure) shown.clear();
  }
  std::deque<std::string> names;
  PushNames(path, names);
  if (names.empty()) {
    errno = EISDIR;
    return WalkEnd::kLost;
  }
  int hops = 0;
  while (!names.empty()) {
    std::string name = names.front();
    names.pop_front();
    struct stat info;
    if (fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (!names.empty()) return WalkEnd::kLost;
      last = name;
      return WalkEnd::kReached;
    }
    if (!S_ISLNK(info.st_mode)) {
      if (names.empty()) {
        last = name;
        return WalkEnd::kReached;
      }
      if (!folder.Enter(name.c_str())) return WalkEnd::kLost;
      shown = name == ".." ? ParentOf(shown) : Joined(shown, name);
      continue;
    }
    if (IsProcessFolder(folder.Get())) {
      if (names.empty()) {
        last = name;
        return WalkEnd::kReached;
      }
      if (!folder.EnterFollowing(name.c_str())) return WalkEnd::kLost;
      shown = Joined(shown, name);
      continue;
    }
    struct stat holder;
    if (fstat(folder.Get(), &holder) != 0) return WalkEnd::kLost;
    if (!LinkMayBeFollowed(info, holder)) {
      why = "'" + Joined(shown, name) + "' is a link of another user in the shared folder '" +
            (shown.empty() ? "." : shown) + "'";
      return WalkEnd::kRefused;
    }
    std::string target = LinkText(folder.Get(), name);
    if (++hops > kMaxLinkHops || target.empty()) {
      errno = ELOOP;
      return WalkEnd::kLost;
    }
    if (target[0] == '/') {
      if (!folder.Restart("/")) return WalkEnd::kLost;
      shown = "/";
    }
    PushNames(target, names);
  }
  return WalkEnd::kLost;
}

// What an entry of another user is called in a refusal; empty for an entry
// the rule lets the caller write: the caller's own, the folder owner's, one
// outside a sticky world-writable folder, or a kind it does not cover.
std::string ForeignEntry(const struct stat& entry, const struct stat& folder) {
  if (LinkMayBeFollowed(entry, folder)) return "";
  if (S_ISLNK(entry.st_mode)) return "a link";
  if (S_ISFIFO(entry.st_mode)) return "a FIFO";
  if (S_ISREG(entry.st_mode)) return "a file";
  return "";
}

}  // namespace

bool MayFollowLink(const std::string& path, std::string& why) {
  FolderHandle folder(-1);
  std::string last, shown;
  return Walk(path, folder, last, shown, why) != WalkEnd::kRefused;
}

namespace {

// EntryMayBeWritten for the entry as `entry` describes it.
bool EntryAsFoundMayBeWritten(const struct stat& entry, int folder, const std::string& name,
                              const std::string& shownFolder, std::string& why) {
  struct stat holder;
  if (fstat(folder, &holder) != 0) return true;
  const std::string kind = ForeignEntry(entry, holder);
  if (kind.empty()) return true;
  const std::string at = shownFolder.empty() ? "." : shownFolder;
  why = "'" + Joined(shownFolder, name) + "' is " + kind +
        " of another user in the shared folder '" + at + "'";
  return false;
}

}  // namespace

bool EntryMayBeWritten(int folder, const std::string& name, const std::string& shownFolder,
                       std::string& why) {
  why.clear();
  struct stat entry;
  if (fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return true;
  return EntryAsFoundMayBeWritten(entry, folder, name, shownFolder, why);
}

bool OpenedEntryMayBeWritten(int folder, int opened, const std::string& name,
                             const std::string& shownFolder, std::string& why) {
  why.clear();
  struct stat entry;
  if (fstat(opened, &entry) != 0) return false;
  return EntryAsFoundMayBeWritten(entry, folder, name, shownFolder, why);
}

bool ResolveOutputPlace(const std::string& path, OutputPlace& place, std::string& why) {
  FolderHandle folder(-1);
  std::string last, shown;
  const WalkEnd end = Walk(path, folder, last, shown, why);
  if (end != WalkEnd::kReached || !EntryMayBeWritten(folder.Get(), last, shown, why)) {
    if (end == WalkEnd::kRefused || !why.empty()) errno = EACCES;
    return false;
  }
  place.descriptorFolder = IsProcessFolder(folder.Get());
  place.folder = folder.Release();
  place.name = last;
  place.shownFolder = shown;
  return true;
}

}  // namespace pelmora
