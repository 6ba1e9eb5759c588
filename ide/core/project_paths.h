// Path routines of the project: project-relative paths and back.
//
// Paths are 8-bit strings with "/" as the separator. A folder ends with "/".
// Only absolute paths (starting with "/") have a common part with the project
// folder; any other path is kept as it is, as a path on another drive would be.
#pragma once

#include <string>
#include <string_view>

#include "platform/path_names.h"

namespace obrenta {

// The extension of the path's last name, the dot included (pelmora::
// ExtensionStart): empty without one, and for a name whose only dot begins it.
std::string GetFileExtension(std::string_view path);
// One trailing "/" dropped, then the number of times the text before the last
// "/" can be taken, minus one: /a/b/f.c gives 2, /a/b 1, /a 0 and / -1.
int GetFolderDepth(std::string_view path);
// The folder depth of inner minus that of outer when inner begins with outer,
// else -1.
int GetSubfolderDepth(std::string_view outer, std::string_view inner);
// The folder without its trailing "/" (a lone "/" keeps it), cut back n times
// to the text before its last "/"; when nothing is left the result is "/".
std::string StripFolderLevels(std::string_view folder, int n);
// The path relative to folder: "../" for every level of the folder below the
// common part, then the rest of the path.
std::string MakeRelativePath(std::string_view path, std::string_view folder);
// The relative path resolved against the folder as the system resolves it
// ("." taken out, a ".." after a link going above the link's target); a
// folder that is not absolute leaves the relative path unchanged.
std::string MakeAbsolutePath(std::string_view folder, std::string_view relativePath);

// The text up to and including the last "/" (empty without one).
std::string_view FolderPart(std::string_view path);
// The text after the last "/".
std::string_view NamePart(std::string_view path);
using pelmora::WithoutTrailingSlash;
// The file name without its extension (the whole name without one), as the
// driver derives the names of its outputs.
std::string_view BaseName(std::string_view fileName);

}  // namespace obrenta
