// The user's cache folder and files written whole.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// The folder `name` in the user's cache folder ($XDG_CACHE_HOME, else
// ~/.cache), made private to the user when missing. Empty when there is no
// such folder or it cannot be written: callers then work without a cache.
std::string UserCacheFolder(const std::string& name);

// Writes the file whole: the bytes go to a new file in the same folder, reach
// the disk, and the new file then takes the file's name. A reader sees the old
// file or the new one, never a part; a failure leaves the old one (or none).
// The file keeps its access rights; a file that may not be written, or a path
// that names a folder, is not replaced. A link is followed to its file.
// False (errno set) on failure.
bool ReplaceFileWhole(const std::string& path, std::string_view bytes);

// The whole file into `bytes`; false when it cannot be read.
bool ReadFileWhole(const std::string& path, std::string& bytes);

// Writes the pieces one after the other to the descriptor, resuming after a
// partial write or an interruption. False (errno set) when a write fails.
bool WriteAll(int fd, std::vector<std::string_view> pieces);

// Opens an output file for writing as raw bytes, as a new file: an old
// regular file of that name is removed first rather than emptied. Emptying a
// file makes ext4 force the new contents out to the disk when it is closed,
// and free the old blocks at once, which costs more than writing it. A device,
// a pipe or a link is opened as it is. Null (errno set) when it cannot be
// opened.
std::FILE* CreateOutputFile(const char* path);

}  // namespace pelmora
