#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "test_support/scratch_folder.h"

namespace {

using pelmora::ChildCommand;
using pelmora::ChildStream;
using pelmora::ProcessStep;

ChildCommand Program(std::vector<std::string> argv) {
  ChildCommand command;
  command.argv = std::move(argv);
  return command;
}

ChildCommand Shell(const std::string& script) { return Program({"sh", "-c", script}); }

ChildCommand Captured(const std::string& script) {
  ChildCommand command = Shell(script);
  command.output = command.errors = ChildStream::kPipe;
  return command;
}

class ChildProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    dir_ = std::filesystem::canonical(folder_.Path()).string();
  }
  pelmora::test::ScratchFolder folder_;
  std::string dir_;
};

TEST_F(ChildProcess, StartFailuresNameTheirStep) {
  std::ofstream(dir_ + "/plain-file") << "x";
  struct Case {
    const char* name;
    ChildCommand command;
    int code;
    ProcessStep step;
  };
  ChildCommand missingFolder = Shell("true");
  missingFolder.workingFolder = dir_ + "/no-such-folder";
  ChildCommand fileAsFolder = Shell("true");
  fileAsFolder.workingFolder = dir_ + "/plain-file";
  const Case cases[] = {
      {"no program", ChildCommand{}, ENOENT, ProcessStep::kArguments},
      {"missing program", Program({dir_ + "/no-such-program"}), ENOENT, ProcessStep::kStart},
      {"not on PATH", Program({"pelmora-no-such-program"}), ENOENT, ProcessStep::kStart},
      {"not a program", Program({dir_ + "/plain-file"}), EACCES, ProcessStep::kStart},
      {"missing working folder", missingFolder, ENOENT, ProcessStep::kWorkingFolder},
      {"file as working folder", fileAsFolder, ENOTDIR, ProcessStep::kWorkingFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pelmora::ChildRun run = pelmora::RunChild(c.command);
    EXPECT_EQ(run.error.code, c.code);
    EXPECT_EQ(run.error.step, c.step);
    EXPECT_FALSE(run.Succeeded());
  }
  const pelmora::StartedChild started = pelmora::StartChild(missingFolder);
  EXPECT_EQ(started.pid, -1);
  EXPECT_EQ(started.outputFd, -1);
  EXPECT_EQ(pelmora::DescribeProcessError(started.error),
            "cannot open the working folder: " + pelmora::SystemErrorText(ENOENT));
}

TEST_F(ChildProcess, ExitCodesAndSignals) {
  pelmora::ChildRun run = pelmora::RunChild(Shell("exit 3"));
  EXPECT_FALSE(run.error);
  EXPECT_EQ(run.exit.exitCode, 3);
  EXPECT_EQ(run.exit.signal, 0);
  EXPECT_EQ(run.exit.Code(), 3);
  EXPECT_FALSE(run.Succeeded());

  run = pelmora::RunChild(Shell("kill -TERM $$"));
  EXPECT_FALSE(run.error);
  EXPECT_EQ(run.exit.signal, SIGTERM);
  EXPECT_EQ(run.exit.Code(), 128 + SIGTERM);
  EXPECT_FALSE(run.Succeeded());

  EXPECT_TRUE(pelmora::RunChild(Shell("exit 0")).Succeeded());
  const pelmora::ChildExit notOurs = pelmora::WaitForChild(getpid());
  EXPECT_EQ(notOurs.error.code, ECHILD);
  EXPECT_EQ(notOurs.error.step, ProcessStep::kWait);
}

// A wait that can be stopped: it reaps a child that ends, and leaves a child
// that is still running alone once the stop descriptor becomes readable.
TEST_F(ChildProcess, WaitEndsAtTheChildsEndOrAtTheStop) {
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  const pelmora::StartedChild quick = pelmora::StartChild(Shell("exit 4"));
  ASSERT_FALSE(quick.error);
  const std::optional<pelmora::ChildExit> ended = pelmora::WaitForChildUnless(quick.pid, stop[0]);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->Code(), 4);
  EXPECT_EQ(pelmora::WaitForChild(quick.pid).error.code, ECHILD);  // reaped

  const pelmora::StartedChild slow = pelmora::StartChild(Program({"sleep", "30"}));
  ASSERT_FALSE(slow.error);
  ASSERT_EQ(write(stop[1], "x", 1), 1);
  EXPECT_FALSE(pelmora::WaitForChildUnless(slow.pid, stop[0]).has_value());
  EXPECT_EQ(kill(slow.pid, 0), 0);  // still there, not reaped
  kill(slow.pid, SIGKILL);
  EXPECT_EQ(pelmora::WaitForChild(slow.pid).signal, SIGKILL);
  close(stop[0]);
  close(stop[1]);
}

TEST_F(ChildProcess, OutputAndErrorsShareOnePipeInOrder) {
  const pelmora::ChildRun run =
      pelmora::RunChild(Captured("printf 'a\\n'; printf 'b\\n' >&2; printf 'c'"));
  EXPECT_TRUE(run.Succeeded());
  EXPECT_EQ(run.output, "a\nb\nc");

  std::string pieces;
  pelmora::RunChild(Captured("echo one; echo two >&2"),
                    [&](std::string_view bytes) { pieces.append(bytes); });
  EXPECT_EQ(pieces, "one\ntwo\n");
}

TEST_F(ChildProcess, StreamsGoWhereAsked) {
  ChildCommand errorsOnly = Shell("echo out; echo err >&2");
  errorsOnly.output = ChildStream::kNull;
  errorsOnly.errors = ChildStream::kPipe;
  EXPECT_EQ(pelmora::RunChild(errorsOnly).output, "err\n");

  // Without a pipe there is nothing to read; the run still ends.
  ChildCommand silent = Shell("echo out");
  silent.output = ChildStream::kNull;
  const pelmora::ChildRun quiet = pelmora::RunChild(silent);
  EXPECT_TRUE(quiet.Succeeded());
  EXPECT_EQ(quiet.output, "");

  // Standard input from /dev/null: cat sees its end at once.
  ChildCommand cat = Captured("cat; echo done");
  cat.nullInput = true;
  EXPECT_EQ(pelmora::RunChild(cat).output, "done\n");

  // Standard input from a descriptor of ours: here a file.
  std::ofstream(dir_ + "/input") << "given";
  ChildCommand fromFile = Captured("cat; echo");
  fromFile.inputFd = ::open((dir_ + "/input").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fromFile.inputFd, 0);
  EXPECT_EQ(pelmora::RunChild(fromFile).output, "given\n");
  ::close(fromFile.inputFd);
}

TEST_F(ChildProcess, WorkingFolderAndEnvironment) {
  ChildCommand pwd = Captured("pwd -P");
  pwd.workingFolder = dir_;
  EXPECT_EQ(pelmora::RunChild(pwd).output, dir_ + "\n");

  ChildCommand env = Captured("echo \"[$PELMORA_PROCESS_TEST]\"");
  env.environment = std::vector<std::string>{"PELMORA_PROCESS_TEST=given"};
  EXPECT_EQ(pelmora::RunChild(env).output, "[given]\n");
}

TEST_F(ChildProcess, OwnProcessGroupIsLedByTheChild) {
  ChildCommand sleeper = Program({"sleep", "30"});
  sleeper.ownProcessGroup = true;
  const pelmora::StartedChild child = pelmora::StartChild(sleeper);
  ASSERT_FALSE(child.error);
  EXPECT_EQ(getpgid(child.pid), child.pid);
  ::kill(-child.pid, SIGKILL);
  EXPECT_EQ(pelmora::WaitForChild(child.pid).signal, SIGKILL);
}

// A descriptor of ours that is not close-on-exec, as a library may leave
// one, does not reach the child: it gets its standard streams only.
TEST_F(ChildProcess, ChildGetsOnlyItsStandardStreams) {
  constexpr int kLeaked = 57;
  const int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dup2(fd, kLeaked), kLeaked);
  close(fd);
  // ls lists its own descriptors: the three streams and the one it reads
  // the listing with.
  ChildCommand command = Program({"ls", "/proc/self/fd"});
  command.output = ChildStream::kPipe;
  const pelmora::ChildRun run = pelmora::RunChild(command);
  EXPECT_TRUE(run.Succeeded());
  EXPECT_EQ(run.output, "0\n1\n2\n3\n");
  close(kLeaked);
}

// A signal handler reaches every child of the process, whoever started it,
// and may wait for their end.
TEST_F(ChildProcess, SignalChildrenReachesEveryChild) {
  pelmora::StartedChild first = pelmora::StartChild(Program({"sleep", "1000"}));
  pelmora::StartedChild second = pelmora::StartChild(Program({"sleep", "1000"}));
  ASSERT_FALSE(first.error);
  ASSERT_FALSE(second.error);
  pelmora::SignalChildren(SIGTERM, true);
  // Reaped already: nothing is left to wait for.
  EXPECT_TRUE(pelmora::WaitForChild(first.pid).error);
  EXPECT_TRUE(pelmora::WaitForChild(second.pid).error);
}

// Once a process is marked as stopping, a child that RunChild starts gets
// SIGTERM at once: a signal that came just before the start is not lost.
// (In a child process of the test: the mark stays.)
TEST_F(ChildProcess, AChildStartedWhileStoppingEndsAtOnce) {
  pid_t pid = fork();
  if (pid == 0) {
    if (!pelmora::PrepareStopMark()) _exit(2);
    if (!pelmora::RunChild(Program({"true"})).Succeeded()) _exit(3);
    pelmora::MarkStopping();
    pelmora::ChildRun run = pelmora::RunChild(Program({"sleep", "1000"}));
    _exit(run.exit.signal == SIGTERM ? 0 : 4);
  }
  pelmora::ChildExit exit = pelmora::WaitForChild(pid);
  EXPECT_EQ(exit.exitCode, 0);
  EXPECT_EQ(exit.signal, 0);
}

}  // namespace
