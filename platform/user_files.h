// The user's own folders and files written whole.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// Makes the folder with the folders above it where they are missing, each new
// one private to the user. True when the folder then exists and can be written.
bool MakeUserFolder(const std::string& path);

// The folder `name` in the user's cache folder ($XDG_CACHE_HOME, else
// ~/.cache), made private to the user when missing. Empty when there is no
// such folder or it cannot be written: callers then work without a cache.
std::string UserCacheFolder(const std::string& name);

// Whether a replaced file is forced to the disk before ReplaceFileWhole
// returns. Build outputs, which the next build makes again, skip the wait.
enum class FileSync { kToDisk, kNone };

// Writes the file whole: the bytes go to a new file in the same folder, reach
// the disk (unless kNone), and the new file then takes the file's name. A
// reader sees the old file or the new one, never a part; a failure leaves the
// old one (or none).
// The file keeps its access rights; a file that may not be written, or a path
// that names a folder, is not replaced. A link is followed to its file. A
// device or a pipe cannot be replaced: the bytes are written into it.
// False (errno set) on failure.
bool ReplaceFileWhole(const std::string& path, std::string_view bytes,
                      FileSync sync = FileSync::kToDisk);
// The same for a file made of pieces, written one after the other.
bool ReplaceFileWhole(const std::string& path, const std::vector<std::string_view>& pieces,
                      FileSync sync = FileSync::kToDisk);

// The whole file into `bytes`; false when it cannot be read.
bool ReadFileWhole(const std::string& path, std::string& bytes);

// Gives the file the name "<path><suffix>" beside it, or "<path><suffix>.2",
// ".3" and so on when that name is taken: no file is ever replaced. A link
// is renamed itself. The new path, or empty (errno set) when the file keeps
// its name.
std::string RenameAside(const std::string& path, const std::string& suffix);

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
