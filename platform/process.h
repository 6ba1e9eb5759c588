// Child processes: the one place where the toolkit starts a program, waits for
// it and reads what it prints.
//
// A child always gets an argument vector (posix_spawn, never a shell). Every
// step of the start is checked, and a failure comes back as one ProcessError:
// the error number and the step that failed. Each caller reports that in its
// own form. Every descriptor made here is close-on-exec, so children started
// at the same time from other threads inherit none of them, and a child gets
// its three standard streams and no other descriptor of the caller's.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// Where the child's standard output or standard error goes.
enum class ChildStream {
  kInherit,  // ours
  kNull,     // /dev/null
  kPipe,     // the output pipe, which standard output and standard error share when both ask for it
};

struct ChildCommand {
  std::vector<std::string> argv;  // argv[0] is the program
  std::string workingFolder;      // empty: ours
  // The child's environment, "NAME=value" each; none: ours.
  std::optional<std::vector<std::string>> environment;
  bool searchPath = true;        // a program name without "/" is looked up on PATH
  bool ownProcessGroup = false;  // a process group of its own, led by the child
  bool nullInput = false;        // standard input from /dev/null, else ours
  int inputFd = -1;              // standard input from this descriptor of ours (before nullInput)
  ChildStream output = ChildStream::kInherit;
  ChildStream errors = ChildStream::kInherit;
};

// The step of starting, reading or waiting for a child that failed. Each has
// its text in process.cpp, in this order; kWait stays the last.
enum class ProcessStep {
  kNone,
  kArguments,      // no program named
  kPipe,           // the output pipe
  kNullDevice,     // opening /dev/null
  kWorkingFolder,  // opening the working folder
  kFileActions,    // setting up the child's descriptors and folder
  kAttributes,     // setting up the process group
  kStart,          // starting the program
  kRead,           // reading its output
  kWait,           // waiting for its end
};

struct ProcessError {
  int code = 0;  // errno value; 0 for none
  ProcessStep step = ProcessStep::kNone;
  explicit operator bool() const { return code != 0; }
};

// "<what failed>: <the system's text>", such as
// "cannot open the working folder: No such file or directory".
std::string DescribeProcessError(const ProcessError& error);

// The system's message text for an error number (empty when it has none).
std::string SystemErrorText(int code);

struct StartedChild {
  ProcessError error;
  pid_t pid = -1;
  int outputFd = -1;  // read end of the output pipe when one was asked for; the caller closes it
};

// Starts the child and returns at once.
StartedChild StartChild(const ChildCommand& command);

// The first executable file of that name in PATH (an empty entry is the
// current folder), as posix_spawnp finds it; empty when there is none.
std::string FindProgramInPath(const std::string& name);

struct ChildExit {
  ProcessError error;  // the wait failed
  int exitCode = 0;    // when it exited
  int signal = 0;      // when a signal ended it
  bool Succeeded() const { return !error && signal == 0 && exitCode == 0; }
  // One number for the end: the error number of a failed wait, 128 plus the
  // signal number, or the exit code.
  int Code() const;
};

// Waits for the child's end (retrying after interruptions) and reaps it.
ChildExit WaitForChild(pid_t pid);

// Waits like WaitForChild, unless `stopFd` becomes readable first: then the
// child is left running, not reaped, and the result is none.
std::optional<ChildExit> WaitForChildUnless(pid_t pid, int stopFd);

// Ends a child that leads a process group of its own, with the programs of
// that group: they are asked to end (SIGTERM), so that they can clean up, and
// are ended (SIGKILL) when the child has not ended within `grace`; what is
// left of the group once the child has ended is ended then. Reaps the child.
ChildExit EndProcessGroup(pid_t pid, std::chrono::milliseconds grace);

// Reads the descriptor to its end, handing each piece read to `onBytes`.
ProcessError ReadToEnd(int fd, const std::function<void(std::string_view)>& onBytes);

struct ChildRun {
  ProcessError error;  // of the start, the reading or the wait
  ChildExit exit;
  std::string output;  // what the output pipe carried, unless handed to `onBytes`
  bool Succeeded() const { return !error && exit.Succeeded(); }
};

// Starts the child, reads its output pipe (when it has one) to the end, and
// waits for it. Output goes to `onBytes` as it arrives when given, else into
// the result.
ChildRun RunChild(const ChildCommand& command,
                  const std::function<void(std::string_view)>& onBytes = nullptr);

// Sends `signal` to every child process of this process, whoever started it;
// with `reap`, waits for each one to end. Only system calls that a signal
// handler may make are used: a handler passes a signal on with it.
void SignalChildren(int signal, bool reap = false);

// A process that passes a signal on to its children may be asked to stop
// while a library of it is about to start the next one. After
// PrepareStopMark (called once, before any thread or child starts), every
// child that RunChild starts, in whichever library of the process, gets
// SIGTERM as soon as it has started once MarkStopping has been called. The
// mark is kept where every library sees it: a pipe named in the environment.
// False when it cannot be made.
bool PrepareStopMark();
// Marks the process as stopping; a signal handler may call it.
void MarkStopping();

}  // namespace pelmora
