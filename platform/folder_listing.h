// Listing a folder with system calls alone, so that a signal handler may do
// it (the C library's folder streams allocate).
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace pelmora {

// Hands the name of every entry of the folder open as `folder` (read from
// its current place), "." and ".." left out, to `onName`. False when the
// folder cannot be read.
template <typename OnName>
bool ForEachEntryName(int folder, OnName onName) {
  struct KernelEntry {  // as getdents64 lays it out
    uint64_t inode;
    int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
  };
  alignas(8) char buffer[2048];
  long n;
  while ((n = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer)) > 0) {
    for (long at = 0; at < n;) {
      auto* entry = reinterpret_cast<KernelEntry*>(buffer + at);
      at += entry->length;
      const char* name = entry->name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      onName(name);
    }
  }
  return n == 0;
}

}  // namespace pelmora
