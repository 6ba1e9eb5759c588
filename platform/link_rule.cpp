#include "platform/link_rule.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <system_error>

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

std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder == "/" ? "/" + name : folder + "/" + name;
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
  // Moves to the folder `name` in this one (a link there is not followed).
  bool Enter(const char* name) {
    int next = openat(fd_, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return false;
    close(fd_);
    fd_ = next;
    return true;
  }
  bool Restart(const char* path) {
    close(fd_);
    fd_ = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd_ >= 0;
  }

 private:
  int fd_;
};

// The text of the link `name` in the folder; empty when it cannot be read.
std::string LinkText(int folder, const std::string& name) {
  std::string text(PATH_MAX, '\0');
  ssize_t n = readlinkat(folder, name.c_str(), text.data(), text.size());
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

}  // namespace

bool MayFollowLink(const std::string& path, std::string& why) {
  why.clear();
  // The walk goes folder by folder through descriptors, as the system does,
  // so that it needs no right to the folders above the current one. The text
  // of where it stands only names a refused link.
  const bool fromRoot = !path.empty() && path[0] == '/';
  FolderHandle folder(open(fromRoot ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) return true;  // nothing can be followed from a lost folder
  std::string shown = "/";
  if (!fromRoot) {
    std::error_code failure;
    shown = std::filesystem::current_path(failure).string();
    if (failure) shown.clear();
  }
  std::deque<std::string> names;
  PushNames(path, names);
  int hops = 0;
  while (!names.empty()) {
    std::string name = names.front();
    names.pop_front();
    struct stat info;
    if (fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return true;
    if (!S_ISLNK(info.st_mode)) {
      // A name that is not a folder ends the walk: nothing is reached through it.
      if (names.empty() || !folder.Enter(name.c_str())) return true;
      shown = name == ".." ? ParentOf(shown) : Joined(shown, name);
      continue;
    }
    struct stat holder;
    if (fstat(folder.Get(), &holder) != 0) return true;
    if (!LinkMayBeFollowed(info, holder)) {
      std::string at = shown.empty() ? "." : shown;
      why = "'" + Joined(shown, name) + "' is a link of another user in the shared folder '" + at +
            "'";
      return false;
    }
    if (++hops > kMaxLinkHops) return true;  // the system refuses such a path itself
    std::string target = LinkText(folder.Get(), name);
    if (target.empty()) return true;
    if (target[0] == '/') {
      if (!folder.Restart("/")) return true;
      shown = "/";
    }
    PushNames(target, names);
  }
  return true;
}

}  // namespace pelmora
