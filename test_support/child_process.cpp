/*
 * Starts child processes for tests through posix_spawn, waits for them with or without a time
 * limit, and helps tests follow processes through files and /proc. The chained ChildStart calls
 * only queue file actions; nothing is opened, copied or closed until Spawn hands the queue to
 * posix_spawn, which runs it in the child in the order it was built. Failures come back as -1,
 * false or empty text.
 */
#include "test_support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/process.h"
#include "platform/user_files.h"

extern char** environ;

namespace pelmora::test {

namespace {

// The pointers borrow the strings' own storage, so texts must stay unchanged while they are in
// use. The closing null marks the end of the list for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

struct ChildStart::Actions {
  posix_spawn_file_actions_t actions;
};

ChildStart::ChildStart(std::vector<std::string> args)
    : m_args(std::move(args)), m_actions(new Actions) {
  posix_spawn_file_actions_init(&m_actions->actions);
}

ChildStart::~ChildStart() {
  posix_spawn_file_actions_destroy(&m_actions->actions);
  delete m_actions;
}

ChildStart& ChildStart::ReadFrom(int fd, const std::string& path) {
  posix_spawn_file_actions_addopen(&m_actions->actions, fd, path.c_str(), O_RDONLY, 0);
  return *this;
}

ChildStart& ChildStart::WriteTo(int fd, const std::string& path) {
  posix_spawn_file_actions_addopen(&m_actions->actions, fd, path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  return *this;
}

ChildStart& ChildStart::Copy(int from, int to) {
  posix_spawn_file_actions_adddup2(&m_actions->actions, from, to);
  return *this;
}

ChildStart& ChildStart::Close(int fd) {
  posix_spawn_file_actions_addclose(&m_actions->actions, fd);
  return *this;
}

ChildStart& ChildStart::In(const std::string& folder) {
  // Relative paths queued after this step resolve inside the folder, those queued before it in the
  // test's own.
  posix_spawn_file_actions_addchdir_np(&m_actions->actions, folder.c_str());
  return *this;
}

ChildStart& ChildStart::Environment(std::vector<std::string> variables) {
  m_environment = std::move(variables);
  // A separate flag lets an empty list mean an empty environment rather than the test's.
  m_ownEnvironment = true;
  return *this;
}

pid_t ChildStart::Spawn() {
  if (m_args.empty()) return -1;
  std::vector<char*> argv = Pointers(m_args);
  std::vector<char*> envp = Pointers(m_environment);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, argv[0], &m_actions->actions, nullptr, argv.data(),
                            m_ownEnvironment ? envp.data() : environ);
  return spawned == 0 ? pid : -1;
}

int WaitForExitCode(pid_t pid, int limitMs) {
  if (limitMs < 0) {
    pelmora::ChildExit end = pelmora::WaitForChild(pid);
    return end.error || end.signal != 0 ? -1 : end.exitCode;
  }
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    // WNOHANG makes waitpid return 0 while the child still runs, so the loop polls until the
    // deadline.
    if (waitpid(pid, &status, WNOHANG) == pid) return ExitCode(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  // Reaps the killed child so that no zombie stays behind.
  waitpid(pid, &status, 0);
  return -1;
}

int RunForExitCode(ChildStart& start, int limitMs) {
  pid_t pid = start.Spawn();
  return pid < 0 ? -1 : WaitForExitCode(pid, limitMs);
}

PseudoTerminal OpenPseudoTerminal() {
  PseudoTerminal sides;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return sides;
  // The terminal side can be opened only after grantpt and unlockpt have succeeded on the master.
  int terminal =
      grantpt(master) == 0 && unlockpt(master) == 0 ? open(ptsname(master), O_RDWR | O_NOCTTY) : -1;
  if (terminal < 0) {
    close(master);
    return sides;
  }
  return {master, terminal};
}

std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  if (!pelmora::ReadFileWhole(path, bytes)) bytes.clear();
  return bytes;
}

pid_t PidWrittenTo(const std::string& path) {
  for (int i = 0; i < 3000; ++i) {
    std::string text = ReadWholeFile(path);
    // The line end shows the number is complete: "12" might be the start of "1234\n".
    if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

bool IsProcessRunning(pid_t pid) {
  // The state follows the command's name in parentheses.
  std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  // The name may itself contain parentheses, so the last one counts: in "42 (a) b) S 1" the state
  // S stands two characters after it.
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

}  // namespace pelmora::test
