// System calls that fail, or that another process steps into, for tests: what
// a disk that cannot store, or another process acting at the worst moment,
// does to the toolkit, shown with a seccomp filter in a child process.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pelmora::test {

// Runs `work` in a child process in which each of the system calls `calls`
// (numbers such as SYS_fsync) fails with `error` without being made. True
// when the filter was in place and `work` returned true.
bool WithFailingCalls(const std::vector<long>& calls, int error, const std::function<bool()>& work);

// Runs `work` in a child process. Each time the child is about to open a
// file (openat), `opening` runs in the test's process with the path the
// child names, before the opening is made; the child's later calls see what
// it did. True when the child's calls were watched and `work` returned true.
bool WithOpeningsWatched(const std::function<void(const std::string& path)>& opening,
                         const std::function<bool()>& work);

}  // namespace pelmora::test
