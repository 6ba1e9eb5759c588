// Starting the toolkit's programs from tests: one child with its argument
// vector, its standard streams and its folder, and waiting for its end. Beyond
// platform/process.h, a test wires any descriptor of the child: files, pipes,
// a pseudo-terminal, an inherited port.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pelmora::test {

// How a child starts. The streams are set up in the order they are asked for.
class ChildStart {
 public:
  // args[0] is the program's path.
  explicit ChildStart(std::vector<std::string> args);
  ~ChildStart();
  ChildStart(const ChildStart&) = delete;
  ChildStart& operator=(const ChildStart&) = delete;

  // The child's descriptor fd reads the file.
  ChildStart& ReadFrom(int fd, const std::string& path);
  // The child's descriptor fd writes the file, made new or emptied.
  ChildStart& WriteTo(int fd, const std::string& path);
  // The child's descriptor to is a copy of the test's descriptor from.
  ChildStart& Copy(int from, int to);
  // The child does not keep the test's descriptor fd.
  ChildStart& Close(int fd);
  // The child starts in this folder.
  ChildStart& In(const std::string& folder);
  // The child gets this environment ("NAME=value" texts) instead of the test's.
  ChildStart& Environment(std::vector<std::string> variables);

  // The child's process id; -1 when it cannot be started.
  pid_t Spawn();

 private:
  struct Actions;
  std::vector<std::string> m_args;
  std::vector<std::string> m_environment;
  bool m_ownEnvironment = false;
  Actions* m_actions;
};

// Waits for the child: its exit code, or -1 when it ended otherwise. With a
// time limit (milliseconds), a child still running then is killed (-1).
int WaitForExitCode(pid_t pid, int limitMs = -1);

// Spawns the child and waits for it: its exit code, -1 when it could not be
// started, ended otherwise or outran the time limit.
int RunForExitCode(ChildStart& start, int limitMs = -1);

// The two sides of a new pseudo-terminal: master for the test, terminal for
// the program. Both -1 when none can be opened.
struct PseudoTerminal {
  int master = -1;
  int terminal = -1;
};
PseudoTerminal OpenPseudoTerminal();

// The whole file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// The process id that a program wrote into the file, ended by a line end,
// waiting up to a minute (a bound that only a hang reaches) for it to come;
// -1 when none came.
pid_t PidWrittenTo(const std::string& path);

// Whether the process runs (one that has ended and waits to be reaped does not).
bool IsProcessRunning(pid_t pid);

}  // namespace pelmora::test
