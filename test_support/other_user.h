// A second user for tests that run as root: what another user of the machine
// can do to the test's files, done by a child process that is that user.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace pelmora::test {

// The user (and group) "nobody".
constexpr uid_t kOtherUser = 65534;

// Whether the test can act as another user (it runs as root).
bool CanActAsOtherUser();

// Runs `work` in a child process that starts in `folder` and is then
// kOtherUser alone: it reaches the folder's contents by relative names, as
// the folders above it need not let that user in. True when `work` returned
// true; false when it failed or the test cannot act as another user.
bool AsOtherUser(const std::string& folder, const std::function<bool()>& work);

// Starts `work` in such a child and returns at once: its process id, for the
// test to end and reap it; -1 when it cannot be started.
pid_t StartAsOtherUser(const std::string& folder, const std::function<void()>& work);

}  // namespace pelmora::test
