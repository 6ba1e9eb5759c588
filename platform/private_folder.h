// Private folders that a run holds while it lives: made new, only the user can
// enter them, and a lock on each tells a later run whether the run that made
// it still lives. A run that was killed leaves its folders; the next run that
// looks finds them unlocked and removes them.
#pragma once

#include <string>

namespace pelmora {

// Removes the entry `name` of the folder open as `at`: a folder with
// everything in it, any other entry itself; links are removed, never
// followed. Only system calls that a signal handler may make are used.
// True when it is gone.
bool RemoveFolderTree(int at, const char* name);

class LockedFolder {
 public:
  LockedFolder() = default;
  ~LockedFolder() { Remove(); }
  LockedFolder(const LockedFolder&) = delete;
  LockedFolder& operator=(const LockedFolder&) = delete;

  // Makes a new folder (mode 0700) named `prefix` and six random characters
  // in the folder open as `at`, and locks it. A run that removes abandoned
  // folders meanwhile may take it before it is locked: then a new one is
  // made. False (errno set) when none can be made.
  bool Create(int at, const std::string& prefix);

  bool IsMade() const { return fd_ >= 0; }
  // The folder open for reading; -1 when none was made.
  int Fd() const { return fd_; }
  const std::string& Name() const { return name_; }

  // Removes the folder with everything in it, then its lock.
  void Remove();

 private:
  int at_ = -1;  // a copy of the descriptor of the folder that holds it
  int fd_ = -1;
  std::string name_;
};

// Removes the folders named `prefix` and six characters in the folder open as
// `at` that belong to the user and that no running process holds locked:
// the folders of runs that were killed.
void RemoveAbandonedFolders(int at, const std::string& prefix);

}  // namespace pelmora
