// The bound of the text cache: the space its files take, kept under a size in
// bytes by deleting the least recently used files (a text served counts as
// used: it gets a new modification time). The folder is not read on every
// keep: a record in it says how many bytes may still be kept before the next
// trim, and each trim leaves a margin below the bound, so that trims come
// only after that margin has been written again.
#pragma once

#include <cstddef>
#include <string>

#include "platform/user_folder.h"

namespace embrith {

struct CacheLimits {
  size_t bound = size_t{64} << 20;  // the most space the folder's files take
  size_t margin = size_t{8} << 20;  // a trim leaves at least this much below the bound
};

// The space a file of that size takes, counted in whole blocks of 4 KiB.
size_t SpaceOf(size_t size);

// Counts `size` bytes just kept in the folder; when the record says that the
// room left is used up (or it is missing or damaged), trims the folder: the
// least recently used files go until the rest takes at most the bound less
// the margin. A record that is not a regular file is replaced; while none
// can be had, every keep trims. The records of where cc1 is and of the room
// left are never trimmed. Failures are silent: the next keep tries again.
void NoteKept(const pelmora::UserFolder& folder, size_t size, const CacheLimits& limits = {});

// Whether the file is one of the folder's records that no trim deletes.
bool IsLastingRecord(const std::string& name);

}  // namespace embrith
