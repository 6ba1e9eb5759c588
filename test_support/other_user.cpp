#include "test_support/other_user.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace pelmora::test {

bool CanActAsOtherUser() { return geteuid() == 0; }

namespace {

// In a new child: becomes the other user in `folder` and runs `work`, whose
// result is the child's exit code.
pid_t ForkAsOtherUser(const std::string& folder, const std::function<bool()>& work) {
  if (!CanActAsOtherUser()) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    bool became = chdir(folder.c_str()) == 0 && setgroups(0, nullptr) == 0 &&
                  setgid(kOtherUser) == 0 && setuid(kOtherUser) == 0;
    _exit(became && work() ? 0 : 1);
  }
  return pid;
}

}  // namespace

pid_t StartAsOtherUser(const std::string& folder, const std::function<void()>& work) {
  return ForkAsOtherUser(folder, [&] {
    work();
    return true;
  });
}

bool AsOtherUser(const std::string& folder, const std::function<bool()>& work) {
  pid_t pid = ForkAsOtherUser(folder, work);
  if (pid < 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace pelmora::test
