// The descriptors a program's caller handed it: those open when the program
// starts, before it opens any of its own. A name that the system resolves to
// an open descriptor (/dev/stdout, /dev/fd/N, /proc/<pid>/fd/N, by any
// spelling or link) stands for one of them only when it leads to the same
// open file; the program's own descriptors are never the caller's.
#pragma once

#include <string>

namespace pelmora {

// Notes the descriptors open now. Called first thing in main; until then no
// descriptor counts as the caller's.
void NoteCallersDescriptors();

// The caller's descriptor that the entry `name` of a process's descriptor
// folder, open as `folder`, stands for: the same number in this process's
// own folder, else the one of the caller's that leads to the same file.
// -1 (errno ENOENT) when it stands for none of them.
int CallersDescriptorAt(int folder, const std::string& name);

}  // namespace pelmora
