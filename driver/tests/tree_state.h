// What every entry below a folder is, for the driver's tests that show a
// build changing nothing it does not own: each entry's kind, bytes or link
// text, and inode.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "keelo_run.h"

namespace keelo_test {

struct EntryState {
  std::string what;
  ino_t inode = 0;
  bool operator==(const EntryState&) const = default;
};
using TreeState = std::map<std::string, EntryState>;

inline std::ostream& operator<<(std::ostream& out, const EntryState& entry) {
  return out << entry.what.substr(0, 40) << " @" << entry.inode;
}

inline TreeState StateBelow(const std::string& folder) {
  TreeState state;
  for (const std::string& name : NamesBelow(folder)) {
    const std::string path = folder + "/" + name;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) continue;
    EntryState entry{"", info.st_ino};
    if (S_ISREG(info.st_mode))
      entry.what = "file:" + ReadFile(path);
    else if (S_ISLNK(info.st_mode))
      entry.what = "link:" + fs::read_symlink(path).string();
    else if (S_ISFIFO(info.st_mode))
      entry.what = "fifo";
    else if (S_ISDIR(info.st_mode))
      entry.what = "folder";
    state[name] = entry;
  }
  return state;
}

}  // namespace keelo_test
