// The entries of a project file: how a file of the project is written in the
// project file of a folder, what that file cannot hold, and which lines of a
// group's section a load leaves out.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace obrenta {

// Why the project file of the folder cannot hold the file (a path that names
// a folder, a line break in the file's entry); empty when it can. Only the
// entry counts: a line break in the folder's own path does not.
std::string ProjectFileRefusal(const std::string& file, const std::string& folder);

// The path of a file as the tools run in a folder use it: the shortest path
// relative to the folder that the system resolves from there to the file
// (through the real paths when a link stands on the way up), or the whole
// path when none does.
std::string PathFromFolder(const std::string& file, const std::string& folder);

// The entry of a file in the project file of a folder: PathFromFolder with
// "\" between folders, or the whole path when no relative path names the
// file (a "\" in a name, a folder). Empty when the project file cannot hold
// the entry (a line break).
std::string ProjectFileEntry(const std::string& file, const std::string& folder);
// The file that an entry of the project file of a folder names.
std::string FileOfProjectEntry(const std::string& folder, const std::string& entry);

// The key = value lines of a group's section (as read, repeated keys too)
// that a load which took the keys "File0" to "File<loaded - 1>" leaves out:
// the later lines of a repeated key, keys after a gap in the numbering or
// beyond the last one read. Lines without a value name no file and are not
// counted. Each is given as "[section] key=value".
std::vector<std::string> SkippedEntryLines(
    const std::string& section, const std::vector<std::pair<std::string, std::string>>& lines,
    int loaded);

}  // namespace obrenta
