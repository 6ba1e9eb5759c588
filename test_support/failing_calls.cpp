/*
 * Forks a child, puts a seccomp filter on it and runs the test's work there, so the test's own
 * process stays unfiltered. Either the kernel answers the chosen calls with an error, or it
 * suspends each openat until the parent, holding a copy of the child's listener, has run its
 * callback. The child's exit code carries the result back.
 */
#include "test_support/failing_calls.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace pelmora::test {
namespace {

#if defined(__x86_64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
#else
#error "the filter needs this machine's audit architecture"
#endif

// A filter that answers each of the calls with `action` and lets every other
// call through (and every call of another architecture).
std::vector<sock_filter> FilterOf(const std::vector<long>& calls, unsigned action) {
  // Call numbers differ between architectures, so the architecture is compared first. Jump
  // operands count instructions to skip: a match skips the ALLOW return, anything else falls into
  // it.
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (long call : calls) {
    // A match falls through to the return of `action`; a mismatch skips that one instruction and
    // reaches the next call's comparison, or the final ALLOW.
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, action));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return filter;
}

// Puts the filter in place for this process from now on: the listener's
// descriptor (with `flags` SECCOMP_FILTER_FLAG_NEW_LISTENER), 0, or -1.
int InstallFilter(std::vector<sock_filter> filter, unsigned flags) {
  // Without this, the kernel refuses a filter from a process that lacks CAP_SYS_ADMIN.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return static_cast<int>(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program));
}

bool Succeeded(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The zero-terminated text at `address` in the process's memory.
std::string TextOf(pid_t pid, unsigned long long address) {
  const int memory = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  std::string text;
  char chunk[256];
  // The length is unknown, so the text is read in chunks until a zero byte, a failed read or the
  // 65536 limit. A path of 300 characters takes two reads: 256 bytes without a zero, then the zero
  // at index 44.
  for (ssize_t n; memory >= 0 && text.size() < 65536; address += static_cast<size_t>(n)) {
    n = pread(memory, chunk, sizeof chunk, static_cast<off_t>(address));
    if (n <= 0) break;
    const std::string piece(chunk, static_cast<size_t>(n));
    const size_t end = piece.find('\0');
    text += piece.substr(0, end);
    if (end != std::string::npos) break;
  }
  if (memory >= 0) close(memory);
  return text;
}

// Answers the child's openings until it ends: `opening` runs with the path,
// then the opening goes on.
void WatchOpenings(pid_t child, int listener,
                   const std::function<void(const std::string&)>& opening) {
  // This descriptor turns readable when the child ends, which wakes the poll below even if no
  // opening is pending.
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  for (;;) {
    pollfd events[2] = {{listener, POLLIN, 0}, {ended, POLLIN, 0}};
    if (poll(events, ended >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (!(events[0].revents & POLLIN)) {
      if (events[0].revents || events[1].revents) break;  // the child is gone
      continue;
    }
    // The kernel rejects a request structure that is not zeroed.
    seccomp_notif request{};
    if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) continue;
    opening(TextOf(child, request.data.args[1]));  // openat(folder, path, ...)
    seccomp_notif_resp response{};
    response.id = request.id;
    // The kernel then carries out the suspended call itself; this flag requires the response's
    // error and value to stay zero.
    response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
  }
  if (ended >= 0) close(ended);
}

}  // namespace

bool WithFailingCalls(const std::vector<long>& calls, int error,
                      const std::function<bool()>& work) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // The error travels in the low 16 bits of the action: 5 gives SECCOMP_RET_ERRNO | 5.
    const unsigned action = SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA);
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(InstallFilter(FilterOf(calls, action), 0) == 0 && work() ? 0 : 1);
  }
  return Succeeded(child);
}

bool WithOpeningsWatched(const std::function<void(const std::string& path)>& opening,
                         const std::function<bool()>& work) {
  int handOver[2];  // the child's number of its listener
  if (pipe2(handOver, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(handOver[0]);
    const int listener = InstallFilter(FilterOf({SYS_openat}, SECCOMP_RET_USER_NOTIF),
                                       SECCOMP_FILTER_FLAG_NEW_LISTENER);
    const bool told = write(handOver[1], &listener, sizeof listener) == sizeof listener;
    close(handOver[1]);
    _exit(listener >= 0 && told && work() ? 0 : 1);
  }
  // With the parent's write end closed, the read below sees end of file if the child dies before
  // writing, instead of blocking.
  close(handOver[1]);
  int number = -1;
  const bool told = read(handOver[0], &number, sizeof number) == sizeof number && number >= 0;
  close(handOver[0]);
  const int pidfd = told ? static_cast<int>(syscall(SYS_pidfd_open, child, 0)) : -1;
  // The number means something only in the child's descriptor table, so the listener is duplicated
  // from there into this process.
  const int listener =
      pidfd >= 0 ? static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, number, 0)) : -1;
  if (pidfd >= 0) close(pidfd);
  if (listener < 0) {
    // The child may already be suspended in an openat that nobody will answer, so it is killed
    // before being reaped.
    kill(child, SIGKILL);
    Succeeded(child);
    return false;
  }
  WatchOpenings(child, listener, opening);
  close(listener);
  return Succeeded(child);
}

}  // namespace pelmora::test
