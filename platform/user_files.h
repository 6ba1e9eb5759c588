// Files written whole and read whole.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// Whether a replaced file is forced to the disk before ReplaceFileWhole
// returns. Build outputs, which the next build makes again, skip the wait.
enum class FileSync { kToDisk, kNone };

// What becomes of a file whose folder takes no new file, so that it cannot be
// replaced: it is written where it stands (which a crash or a full disk may
// leave half written), or the write is refused.
enum class WhereNoNewFile { kWriteInPlace, kRefuse };

// What the other names of a file with more than one (hard links) see: the
// old bytes, as the name gets a new file, or the new bytes, which are then
// written where the file stands. The old bytes wait in a copy beside it
// until the new ones are complete on the disk: a failed write puts them
// back, and a crash leaves the copy.
enum class OtherNames { kKeepOld, kSeeNew };

// What becomes of a path that names something other than a regular file (a
// device, a pipe, a folder): a device or a pipe has the bytes written into
// it, or the write is refused (errno ENODEV, which a write that refuses them
// fails with for no other reason). What is there is judged as the write finds
// it, also when something took the file's place meanwhile: a refusing write
// never waits on a pipe.
enum class NoRegularFile { kWriteInto, kRefuse };

// Writes the file whole: the bytes go to a new file in the same folder, reach
// the disk (unless kNone), and the new file then takes the file's name. A
// reader sees the old file or the new one, never a part; a failure leaves the
// old one (or none).
// The file keeps its access rights, and its owner and group as far as the
// user may give them; a file that may not be written, or a path
// that names a folder, is not replaced. Links are followed to the file they
// name, which is made when it does not exist yet. A device or a pipe cannot be
// replaced: the bytes are written into it. A file in a folder that allows no
// new file is written where it stands, unless that is refused (kRefuse: the
// file stays as it was). A file with other names is written where it stands
// when they are to see the new bytes (kSeeNew). A device, a pipe or a folder
// is refused when so asked (NoRegularFile::kRefuse).
// False (errno set) on failure.
bool ReplaceFileWhole(const std::string& path, std::string_view bytes,
                      FileSync sync = FileSync::kToDisk,
                      WhereNoNewFile whereNoNewFile = WhereNoNewFile::kWriteInPlace,
                      OtherNames otherNames = OtherNames::kKeepOld,
                      NoRegularFile noRegularFile = NoRegularFile::kWriteInto);
// The same for a file made of pieces, written one after the other.
bool ReplaceFileWhole(const std::string& path, const std::vector<std::string_view>& pieces,
                      FileSync sync = FileSync::kToDisk,
                      WhereNoNewFile whereNoNewFile = WhereNoNewFile::kWriteInPlace,
                      OtherNames otherNames = OtherNames::kKeepOld,
                      NoRegularFile noRegularFile = NoRegularFile::kWriteInto);

// The path that a write to `path` lands on: the links of its last name
// followed, also to a file that does not exist yet. The folders on the way
// are left to the system to resolve: the path is never shortened as text, as
// "l/../x" with a link "l" means what the link leads to. Empty (errno set)
// when the links loop or cannot be read.
std::string WriteTarget(const std::string& path);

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

// Writes the bytes into the file at `offset`, resuming after a partial write
// or an interruption; the descriptor's position stays. False (errno set)
// when a write fails.
bool WriteAt(int fd, std::string_view bytes, off_t offset);

// Copies the bytes from `start` to `end` of the file `from` to the same
// place in the file `to`, without holding them in memory; with `keepHoles`,
// what the system tells as holes of `from` is not written (a sparse file is
// copied sparse). Bytes past the end of `from` are not copied. False (errno
// set) when a read or write fails.
bool CopyRange(int from, int to, off_t start, off_t end, bool keepHoles);

// Keeps the first `size` bytes of the file `from` in the empty file `copy`
// (open for reading and writing), holes as holes, so that a file about to be
// written where it stands can be put back without holding its bytes in
// memory. False (errno set) on failure.
bool KeepOldBytes(int from, int copy, off_t size);

// Puts the `oldSize` bytes that KeepOldBytes kept in `copy` back into
// `target`, of which up to `written` bytes from the start were overwritten.
// False (errno set) on failure.
bool PutBackOldBytes(int copy, int target, off_t oldSize, off_t written);

// Whether a failed write of a file failed in the writing (a full disk, a
// quota, an input/output error, a reader that went away) rather than in
// making the file: "cannot write" then, not "cannot create".
bool IsWriteFailure(int error);

}  // namespace pelmora
