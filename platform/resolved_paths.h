// Paths as the system resolves them: a ".." after a link leads to the folder
// above what the link names, and two paths name the same file or folder when
// device and inode agree, whatever their text.
#pragma once

#include <string>

namespace pelmora {

// The absolute path with "." and ".." taken out as the system takes them: a
// ".." after a name that is a link goes above the link's target, after any
// other name (or one that does not exist) it drops that name, and at the root
// it stays there. Names that are links elsewhere are kept as they are, so a
// path without ".." after a link keeps its text. A path that is not absolute
// is returned unchanged.
std::string ResolveDotDot(const std::string& path);

// Whether the two paths name the same existing file or folder.
bool IsSameFile(const std::string& a, const std::string& b);

// Whether the folder `inner` is `outer` itself or lies anywhere below it, as
// the system finds it by walking up through "..".
bool IsInsideFolder(const std::string& inner, const std::string& outer);

}  // namespace pelmora
