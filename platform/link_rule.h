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

}  // namespace pelmora
