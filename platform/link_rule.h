// The rule the kernel keeps for symbolic links in shared folders: in a folder
// that everyone may write and that is sticky (as /tmp is), a link is followed
// only when it belongs to the one who follows it or to the folder's owner.
// Another user could otherwise plant a link there that leads a write of ours
// to a file of ours elsewhere.
#pragma once

#include <string>

namespace pelmora {

// True when that rule would let the caller follow `path`: every link on the
// way to the file (the path's own folders, its last name and the links these
// lead to) is outside any sticky world-writable folder, or belongs to the
// effective user or to the owner of the folder that holds it. A path that is
// no link at all, or that does not exist, is followed. Otherwise false, with
// `why` set to a short reason that names the link.
bool MayFollowLink(const std::string& path, std::string& why);

// The same rule for the entry that a write lands on, as the kernel's
// protected_fifos and protected_regular rules keep it: in a sticky folder
// that everyone may write, an existing link, FIFO or file that belongs to
// neither the caller nor the folder's owner is not written. True when the
// entry `name` of the folder open as `folder` may be written; otherwise
// false with `why` naming it (`shownFolder`: the folder as text).
bool EntryMayBeWritten(int folder, const std::string& name, const std::string& shownFolder,
                       std::string& why);

// The same rule for a file already opened as `opened` from the entry `name`
// of that folder: what was opened is judged, whatever the entry became since.
bool OpenedEntryMayBeWritten(int folder, int opened, const std::string& name,
                             const std::string& shownFolder, std::string& why);

// Where a write to an output lands, resolved once: the folder that holds it,
// open, and its name there.
struct OutputPlace {
  int folder = -1;          // an O_PATH descriptor of the folder; the caller closes it
  std::string name;         // the entry's name in it (it may not exist yet)
  std::string shownFolder;  // the folder as text, for messages
  // The folder is a process's descriptor folder (/dev/stdout, /dev/fd/N,
  // /proc/<pid>/fd/N by any spelling): the name stands for an open
  // descriptor, or for none when it does not exist.
  bool descriptorFolder = false;
};

// Follows `path` by both rules to the place a write lands on. False when a
// rule refuses it (`why` set, errno EACCES) or the path leads nowhere (`why`
// empty, errno set: a folder on the way is missing, the links loop).
bool ResolveOutputPlace(const std::string& path, OutputPlace& place, std::string& why);

}  // namespace pelmora
