// Private folders that a run holds while it lives: made new, only the user can
// enter them, and a lock on each tells a later run whether the run that made
// it still lives. Each that the user's record notes carries a mark that only
// the toolkit writes, a file made inside the folder just made (so that nobody
// else can plant it), which also lists the entries the run makes in it. A run that was killed leaves
// its folders; the next run finds them through the user's record of them
// (never by their names), unlocked, and removes what the mark lists.
#pragma once

#include <functional>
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
  // in the folder open as `at` and locks it; `recorded`: noted in the user's
  // record and marked, for a later run to remove it should this one be
  // killed (a folder inside another private folder goes with that one). A
  // run that removes abandoned folders meanwhile may take it before it is
  // locked: then a new one is made. Where the mark cannot be written (a full
  // disk), the folder serves unmarked, and stays should the run be killed.
  // False (errno set) when none can be made.
  bool Create(int at, const std::string& prefix, bool recorded = true);

  // Notes in the mark, before the run makes it, an entry that the run makes
  // in the folder: its name, or the start of the names of such entries
  // followed by '*'. Nothing for a folder without a mark.
  void Note(const std::string& name);

  bool IsMade() const { return fd_ >= 0; }
  // The folder open for reading; -1 when none was made.
  int Fd() const { return fd_; }
  const std::string& Name() const { return name_; }
  // The folder that holds it, open; -1 when none was made.
  int HolderFd() const { return at_; }
  // The note of it in the user's record: false when it has none.
  bool RecordedAt(int& records, std::string& name) const;

  // Removes the folder with everything in it, then its lock.
  void Remove();

 private:
  int at_ = -1;  // a copy of the descriptor of the folder that holds it
  int fd_ = -1;
  int mark_ = -1;  // the mark, open for adding names
  bool recorded_ = false;
  std::string name_;
};

// The name of the mark in a private folder; no entry of a run may take it.
extern const char kFolderMark[];

// Removes the folders of runs that were killed, made with `prefix` in the
// folder open as `at`: those the user's record notes there that are the
// user's, mode 0700, marked and not locked by a running process. Of each,
// only the entries its mark lists go; a folder that holds anything else
// stays with it. `beforeRemoval` first gets each such folder, open, and its
// name.
using AbandonedFolderUse = std::function<void(int folder, const std::string& name)>;
void RemoveAbandonedFolders(int at, const std::string& prefix,
                            const AbandonedFolderUse& beforeRemoval = nullptr);

}  // namespace pelmora
