#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "platform/folder_listing.h"

extern char** environ;

namespace pelmora {
namespace {

// A descriptor closed when it goes out of scope, unless released.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd) {
    Close();
    fd_ = fd;
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd_ = -1;
};

// The descriptors a start opens in this process before the child exists.
struct StartDescriptors {
  Descriptor pipeRead, pipeWrite, nullDevice, folder;
};

bool Wants(const ChildCommand& command, ChildStream stream) {
  return command.output == stream || command.errors == stream;
}

ProcessError OpenDescriptors(const ChildCommand& command, StartDescriptors& fds) {
  if (Wants(command, ChildStream::kPipe)) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {errno, ProcessStep::kPipe};
    fds.pipeRead.reset(ends[0]);
    fds.pipeWrite.reset(ends[1]);
  }
  if (command.nullInput || Wants(command, ChildStream::kNull)) {
    fds.nullDevice.reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (fds.nullDevice.get() < 0) return {errno, ProcessStep::kNullDevice};
  }
  if (!command.workingFolder.empty()) {
    fds.folder.reset(::open(command.workingFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (fds.folder.get() < 0) return {errno, ProcessStep::kWorkingFolder};
  }
  return {};
}

int StreamSource(ChildStream stream, const StartDescriptors& fds) {
  switch (stream) {
    case ChildStream::kNull: return fds.nullDevice.get();
    case ChildStream::kPipe: return fds.pipeWrite.get();
    case ChildStream::kInherit: break;
  }
  return -1;
}

// The child's standard streams and folder; every other descriptor of ours is
// closed in the child, whoever opened it and however. 0 or the error of the
// first step that could not be set up.
int AddFileActions(posix_spawn_file_actions_t& actions, const ChildCommand& command,
                   const StartDescriptors& fds) {
  const ChildStream input = command.nullInput ? ChildStream::kNull : ChildStream::kInherit;
  const std::pair<ChildStream, int> streams[] = {
      {input, STDIN_FILENO}, {command.output, STDOUT_FILENO}, {command.errors, STDERR_FILENO}};
  for (const auto& [stream, target] : streams) {
    const int source = target == STDIN_FILENO && command.inputFd >= 0 ? command.inputFd
                                                                      : StreamSource(stream, fds);
    if (source < 0) continue;
    if (int err = posix_spawn_file_actions_adddup2(&actions, source, target)) return err;
  }
  if (fds.folder.get() >= 0)
    if (int err = posix_spawn_file_actions_addfchdir_np(&actions, fds.folder.get())) return err;
  return posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
}

int SetAttributes(posix_spawnattr_t& attributes, const ChildCommand& command) {
  if (!command.ownProcessGroup) return 0;
  if (int err = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP)) return err;
  return posix_spawnattr_setpgroup(&attributes, 0);
}

std::vector<char*> PointerVector(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

int Spawn(pid_t& pid, const ChildCommand& command, const posix_spawn_file_actions_t& actions,
          const posix_spawnattr_t& attributes) {
  std::vector<char*> argv = PointerVector(command.argv);
  std::vector<char*> envp;
  if (command.environment) envp = PointerVector(*command.environment);
  char** env = command.environment ? envp.data() : environ;
  return command.searchPath ? posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), env)
                            : posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), env);
}

// Sets up the file actions and attributes and starts the program.
ProcessError SpawnWith(pid_t& pid, const ChildCommand& command, const StartDescriptors& fds) {
  posix_spawn_file_actions_t actions;
  if (int err = posix_spawn_file_actions_init(&actions)) return {err, ProcessStep::kFileActions};
  posix_spawnattr_t attributes;
  if (int err = posix_spawnattr_init(&attributes)) {
    posix_spawn_file_actions_destroy(&actions);
    return {err, ProcessStep::kAttributes};
  }
  ProcessError error;
  if (int err = AddFileActions(actions, command, fds))
    error = {err, ProcessStep::kFileActions};
  else if (int err = SetAttributes(attributes, command))
    error = {err, ProcessStep::kAttributes};
  else if (int err = Spawn(pid, command, actions, attributes))
    error = {err, ProcessStep::kStart};
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

// What failed, by step, in the order of ProcessStep.
const char* const kStepTexts[] = {
    "no error",
    "no program named",
    "cannot create the output pipe",
    "cannot open /dev/null",
    "cannot open the working folder",
    "cannot set up the standard streams",
    "cannot set up the process group",
    "cannot start the program",
    "cannot read the program's output",
    "cannot wait for the program",
};
static_assert(std::size(kStepTexts) == static_cast<size_t>(ProcessStep::kWait) + 1);

}  // namespace

std::string FindProgramInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/bin:/usr/bin";
  size_t start = 0;
  for (;;) {
    size_t end = folders.find(':', start);
    std::string folder = folders.substr(start, end - start);
    std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

std::string SystemErrorText(int code) {
  char buffer[256];
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text ? std::string(text) : std::string();
}

std::string DescribeProcessError(const ProcessError& error) {
  return std::string(kStepTexts[static_cast<size_t>(error.step)]) + ": " +
         SystemErrorText(error.code);
}

StartedChild StartChild(const ChildCommand& command) {
  StartedChild started;
  if (command.argv.empty() || command.argv[0].empty()) {
    started.error = {ENOENT, ProcessStep::kArguments};
    return started;
  }
  StartDescriptors fds;
  started.error = OpenDescriptors(command, fds);
  if (!started.error) started.error = SpawnWith(started.pid, command, fds);
  // Our copy of the write end closes here, so that the pipe breaks when the
  // child and everything that inherited it have ended.
  if (!started.error) started.outputFd = fds.pipeRead.release();
  return started;
}

int ChildExit::Code() const {
  if (error) return error.code;
  return signal != 0 ? 128 + signal : exitCode;
}

namespace {

constexpr int kEndCheckMs = 200;  // without a process descriptor: how often the end is checked

ChildExit ExitOfStatus(int status) {
  ChildExit result;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

// Polls the descriptors (the first is the stop descriptor) for at most `ms`
// (-1: without end); true when the stop descriptor became readable.
bool StopCame(pollfd* fds, nfds_t count, int ms) {
  int ready;
  while ((ready = ::poll(fds, count, ms)) < 0 && errno == EINTR) {}
  return ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR));
}

}  // namespace

ChildExit WaitForChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno == EINTR) continue;
    ChildExit result;
    result.error = {errno, ProcessStep::kWait};
    return result;
  }
  return ExitOfStatus(status);
}

std::optional<ChildExit> WaitForChildUnless(pid_t pid, int stopFd) {
  // A process descriptor becomes readable when its process ends. (Called
  // through syscall: the C library's header declares it without C linkage.)
  Descriptor process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  pollfd fds[2] = {{stopFd, POLLIN, 0}, {process.get(), POLLIN, 0}};
  if (process.get() >= 0) {
    if (StopCame(fds, 2, -1)) return std::nullopt;
    return WaitForChild(pid);
  }
  // No process descriptor (an old kernel): look for the end now and then.
  for (;;) {
    if (StopCame(fds, 1, kEndCheckMs)) return std::nullopt;
    int status = 0;
    pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended > 0) return ExitOfStatus(status);
    if (ended < 0 && errno != EINTR) return WaitForChild(pid);  // reports the wait's error
  }
}

namespace {

// Whether the child ends within `grace`; it is left unreaped, so that its
// process id (and its group's) stays its own.
bool EndsWithin(pid_t pid, std::chrono::milliseconds grace) {
  const auto deadline = std::chrono::steady_clock::now() + grace;
  auto msLeft = [&deadline] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
  };
  Descriptor process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return true;  // no such child: nothing to wait for
    }
    if (info.si_pid == pid) return true;
    const int ms = msLeft();
    if (ms == 0) return false;
    // A process descriptor becomes readable when its process ends; without
    // one (an old kernel), the end is looked for now and then.
    pollfd fd = {process.get(), POLLIN, 0};
    if (process.get() >= 0)
      ::poll(&fd, 1, ms);
    else
      ::poll(nullptr, 0, std::min(ms, kEndCheckMs));
  }
}

}  // namespace

ChildExit EndProcessGroup(pid_t pid, std::chrono::milliseconds grace) {
  // One request each: a second one may count as "stop at once" (the
  // toolchain driver takes it so). The child gets its own only should it
  // have left its group.
  ::kill(-pid, SIGTERM);
  if (::getpgid(pid) != pid) ::kill(pid, SIGTERM);
  const bool ended = EndsWithin(pid, grace);
  ::kill(-pid, SIGKILL);
  if (!ended) ::kill(pid, SIGKILL);
  return WaitForChild(pid);
}

ProcessError ReadToEnd(int fd, const std::function<void(std::string_view)>& onBytes) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {errno, ProcessStep::kRead};
    if (n == 0) return {};
    onBytes(std::string_view(buffer, static_cast<size_t>(n)));
  }
}

namespace {

// Reads the process ids listed in the file `name` of the folder open as `at`
// (one line of ids with blanks between) and hands each to `onPid`; with
// system calls alone.
template <typename OnPid>
void ForEachListedPid(int at, const char* name, OnPid onPid) {
  const int fd = ::openat(at, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer - 1)) < 0 && errno == EINTR) {}
  ::close(fd);
  pid_t pid = 0;
  for (ssize_t i = 0; i < n; ++i) {
    if (buffer[i] >= '0' && buffer[i] <= '9') {
      pid = pid * 10 + (buffer[i] - '0');
    } else {
      if (pid > 0) onPid(pid);
      pid = 0;
    }
  }
  if (pid > 0) onPid(pid);
}

}  // namespace

void SignalChildren(int signal, bool reap) {
  // Every thread's children, as the kernel lists them: the shared libraries
  // that start programs each keep their own copy of this code, so no list of
  // ours would know them all.
  const int saved = errno;
  const int tasks = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (tasks < 0) return;
  ForEachEntryName(tasks, [&](const char* task) {
    char children[64] = {};
    size_t length = 0;
    for (const char* c = task; *c && length < 40; ++c) children[length++] = *c;
    for (const char* c = "/children"; *c; ++c) children[length++] = *c;
    ForEachListedPid(tasks, children, [&](pid_t pid) {
      ::kill(pid, signal);
      if (reap)
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    });
  });
  ::close(tasks);
  errno = saved;
}

namespace {

constexpr char kStopMarkVariable[] = "PELMORA_STOP_MARK";
int stopMarkWriter = -1;  // this library's copy: the one that prepared the mark writes it

// Whether this process has been marked as stopping: the pipe its
// environment names (for this process, not one it inherited the name from)
// has a byte to read.
bool MarkedStopping() {
  const char* mark = std::getenv(kStopMarkVariable);
  long pid = 0, fd = -1;
  if (!mark || std::sscanf(mark, "%ld:%ld", &pid, &fd) != 2 || pid != ::getpid()) return false;
  pollfd ready = {static_cast<int>(fd), POLLIN, 0};
  return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN);
}

}  // namespace

bool PrepareStopMark() {
  int ends[2];
  if (stopMarkWriter >= 0) return true;
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  const std::string mark = std::to_string(::getpid()) + ":" + std::to_string(ends[0]);
  if (::setenv(kStopMarkVariable, mark.c_str(), 1) != 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  stopMarkWriter = ends[1];
  return true;
}

void MarkStopping() {
  const int saved = errno;
  if (stopMarkWriter >= 0) (void)!::write(stopMarkWriter, "s", 1);
  errno = saved;
}

ChildRun RunChild(const ChildCommand& command,
                  const std::function<void(std::string_view)>& onBytes) {
  ChildRun run;
  StartedChild child = StartChild(command);
  if (child.error) {
    run.error = child.error;
    return run;
  }
  if (MarkedStopping()) ::kill(child.pid, SIGTERM);
  if (child.outputFd >= 0) {
    Descriptor output(child.outputFd);
    run.error = ReadToEnd(
        output.get(),
        onBytes ? onBytes : [&run](std::string_view bytes) { run.output.append(bytes); });
  }
  // A failed read closes our end first, so that the child does not block on a
  // full pipe, and the child is still reaped.
  run.exit = WaitForChild(child.pid);
  if (!run.error) run.error = run.exit.error;
  return run;
}

}  // namespace pelmora
