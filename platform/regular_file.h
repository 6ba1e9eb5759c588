// Files read only when they are regular files: a pipe would make the reader
// wait for a writer, a device would feed it without end or act on opening.
#pragma once

#include <cstddef>
#include <string>

namespace pelmora {

// Opens `path` read-only (O_CLOEXEC) only when it is a regular file, without blocking on a
// FIFO or device. The descriptor, or -1 with errno set (EINVAL when the file is not a regular
// file).
int OpenRegularFile(const std::string& path);

// The same as OpenRegularFile for the file `name` in the folder open as
// `folder`; a link of that name is not followed (ELOOP).
int OpenRegularFileIn(int folder, const std::string& name);

// The same as OpenRegularFile, opened for reading and writing.
int OpenRegularFileToUpdate(const std::string& path);

// The same as OpenRegularFile, opened for writing only.
int OpenRegularFileToWrite(const std::string& path);

// The same as OpenRegularFileIn, opened for reading and writing.
int OpenRegularFileToUpdateIn(int folder, const std::string& name);

// Reads from the descriptor until its end or until `limit` bytes are had,
// whichever comes first, resuming after an interruption. False (errno set)
// when a read fails; `bytes` then holds what was read.
bool ReadUpTo(int fd, size_t limit, std::string& bytes);

// The whole regular file at `path` when it holds at most `limit` bytes.
// False (errno set: EINVAL for no regular file, EFBIG for a larger one) otherwise.
bool ReadRegularFile(const std::string& path, size_t limit, std::string& bytes);

}  // namespace pelmora
