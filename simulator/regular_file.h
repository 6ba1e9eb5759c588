// The files the simulator reads are regular files: a pipe would make it wait
// for a writer, a device would feed it without end.
#pragma once

#include <sys/types.h>

namespace drovin {

// Opens a regular file with `access` (O_RDONLY or O_RDWR), close-on-exec,
// and gives its size. A FIFO, a device, a socket or a folder is not opened
// at all, or closed again at once, and counts as a file that cannot be
// opened; nothing waits. -1 when the file cannot be opened.
int OpenRegularFile(const char* path, int access, off_t* size = nullptr);

}  // namespace drovin
