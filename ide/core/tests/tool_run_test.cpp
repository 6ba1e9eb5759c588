#include "ide/core/tool_run.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "ide/core/tool_commands.h"
#include "test_support.h"

namespace obrenta {
namespace {

using testing::PostedLine;
using testing::RecordingHost;

// Feeds the reads one after the other, then ends the output.
std::vector<std::string> Cut(const std::vector<std::string>& reads) {
  CLineCutter cutter;
  std::vector<std::string> lines;
  for (const auto& bytes : reads)
    for (auto& line : cutter.Feed(bytes)) lines.push_back(line);
  for (auto& line : cutter.Finish()) lines.push_back(line);
  return lines;
}

TEST(LineCutter, LineEnds) {
  using V = std::vector<std::string>;
  struct Case {
    V reads;
    V lines;
  } cases[] = {
      {{"a\r\nb\n"}, {"a", "b"}},
      {{"50%\r60%\r70%\n"}, {"50%", "\r60%", "\r70%"}},
      {{"a\r", "\nb\n"}, {"a", "b"}},  // CR LF split over two reads
      {{"x\ny\rz"}, {"x", "y", "z"}},  // last text after a lone CR: no "\r"
      {{"no end"}, {"no end"}},
      {{"x\n", "y\rz"}, {"x", "y", "z"}},
      {{"p\n\n"}, {"p", ""}},
      {{"a\r"}, {"a\r"}},  // a final lone CR stays with its text
      {{std::string("a\0b\n", 4)}, {"ab"}},
      {{"a\nb\r\nc\n"}, {"a", "b", "c"}},  // LF lines before a CR LF line
      {{""}, {}},
      {{"1\r2\r", "\n3\n"}, {"1", "\r2", "3"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Cut(c.reads), c.lines) << ::testing::PrintToString(c.reads);
}

TEST(LineCutter, LineFeedBeforeALoneCarriageReturnEndsItsOwnLine) {
  EXPECT_EQ(Cut({"x\n\ry\n"}), (std::vector<std::string>{"x", "", "\ry"}));
  EXPECT_EQ(Cut({"Erase\n\r10%\r20%\n"}),
            (std::vector<std::string>{"Erase", "", "\r10%", "\r20%"}));
}

TEST(LineCutter, NulBytesDoNotCutOffTheRestOfARead) {
  EXPECT_EQ(Cut({std::string("one\0\ntwo\n", 9)}), (std::vector<std::string>{"one", "two"}));
}

// A line without an end is cut at the bound; its rest goes on as a line of
// its own that replaces nothing.
TEST(LineCutter, EndlessLineIsCutAtTheBound) {
  const size_t max = CLineCutter::kMaxLineBytes;
  const std::string full(max, 'x');
  using V = std::vector<std::string>;
  struct Case {
    V reads;
    V lines;
  } cases[] = {
      {{full + "\n"}, {full}},  // exactly the bound: one line
      {{full + "yz\n"}, {full, "yz"}},
      {{full, "y", "z"}, {full, "yz"}},  // over several reads, then the end of the output
      {{"a\r" + full + "y\n"}, {"a", "\r" + full, "y"}},
      {{full + "\r\n" + full}, {full, full}},
  };
  for (const auto& c : cases) EXPECT_EQ(Cut(c.reads), c.lines);
}

// The processor time this thread has used: the work it did, whatever else
// the machine is busy with.
double ThreadSeconds() {
  timespec time{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// Output without line ends costs time in proportion to its size (under a
// second of work for 32 MB, where the whole line took minutes) and keeps no
// line beyond the bound, all bytes delivered.
TEST(LineCutter, ThirtyTwoMegabytesWithoutALineEndInLinearTime) {
  const size_t total = 32u << 20;
  const std::string read(4096, 'x');  // a page, as a pipe hands it over
  double start = ThreadSeconds();
  CLineCutter cutter;
  size_t bytes = 0, longest = 0;
  auto count = [&](const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
      bytes += line.size();
      longest = std::max(longest, line.size());
    }
  };
  for (size_t done = 0; done < total; done += read.size()) count(cutter.Feed(read));
  count(cutter.Finish());
  EXPECT_LT(ThreadSeconds() - start, 1.0);
  EXPECT_EQ(bytes, total);
  EXPECT_EQ(longest, CLineCutter::kMaxLineBytes);
}

class ToolRunTest : public ::testing::Test {
 protected:
  RecordingHost host;
  int Run(std::vector<std::string> argv, int kind = kToolBuild, std::string folder = {}) {
    argv.insert(argv.begin(), OBRENTA_FAKE_TOOL);
    int error = CToolRun::Start({argv, folder}, kind, host).code;
    EXPECT_TRUE(host.WaitFinished(1));
    return error;
  }
};

TEST_F(ToolRunTest, LinesOfBothStreamsAndTheExitCode) {
  EXPECT_EQ(
      Run({"--out", "first\\n", "--err", "second\\r\\n", "--out", "50%\\r60%\\n", "--exit", "3"}),
      0);
  EXPECT_EQ(host.Lines(),
            (std::vector<PostedLine>{{"first", 1}, {"second", 1}, {"50%", 1}, {"\r60%", 1}}));
  EXPECT_EQ(host.finished, (std::vector<std::pair<int, int>>{{kToolBuild, 3}}));
}

TEST_F(ToolRunTest, TextWithoutLineEndIsPostedAtTheEnd) {
  Run({"--out", "tail"}, kToolDownload);
  EXPECT_EQ(host.Lines(), (std::vector<PostedLine>{{"tail", kToolDownload}}));
  EXPECT_EQ(host.finished, (std::vector<std::pair<int, int>>{{kToolDownload, 0}}));
}

TEST_F(ToolRunTest, ArgumentsPassUnchangedAndTheWorkingFolderApplies) {
  testing::TempFolder dir;
  Run({"--args", "two words", "\"quoted\"", "$HOME;*"}, kToolBuild, dir.path);
  std::string cwd = std::filesystem::canonical(dir.path).string();
  EXPECT_EQ(
      host.LinesOfKind(kToolBuild),
      (std::vector<std::string>{"--args", "two words", "\"quoted\"", "$HOME;*", "cwd=" + cwd}));
}

TEST_F(ToolRunTest, ChildHasNoStandardInput) {
  Run({"--stdin"});
  EXPECT_EQ(host.LinesOfKind(kToolBuild), (std::vector<std::string>{"stdin=0"}));
}

// The processor time the whole test program has used, its threads included.
double ProcessSeconds() {
  timespec time{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// 32 MB without a line end from a program: in lines of at most the bound,
// every byte delivered, for work in proportion to the size (reading the line
// whole took minutes of it).
TEST_F(ToolRunTest, EndlessLineOfAProgramArrivesInPieces) {
  const size_t total = (32u << 20) + 5;
  double start = ProcessSeconds();
  Run({"--fill", std::to_string(total)});
  EXPECT_LT(ProcessSeconds() - start, 10.0);
  auto lines = host.LinesOfKind(kToolBuild);
  ASSERT_EQ(lines.size(), total / CLineCutter::kMaxLineBytes + 1);
  size_t bytes = 0;
  for (const auto& line : lines) {
    EXPECT_LE(line.size(), CLineCutter::kMaxLineBytes);
    bytes += line.size();
  }
  EXPECT_EQ(bytes, total);
  EXPECT_EQ(lines.back(), "xxxxx");
}

TEST_F(ToolRunTest, ProgramThatCannotStartPostsItsError) {
  pelmora::ProcessError error =
      CToolRun::Start({{"/nonexistent/Keelo", "x"}, {}}, kToolSyntaxCheck, host);
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_EQ(host.finished, (std::vector<std::pair<int, int>>{{kToolSyntaxCheck, ENOENT}}));
  EXPECT_FALSE(FormatSystemErrorMessage(ENOENT).empty());
  EXPECT_EQ(CToolRun::Start({{}, {}}, kToolBuild, host).code, ENOENT);
  EXPECT_NE(CToolRun::Start({{OBRENTA_FAKE_TOOL}, "/nonexistent-folder"}, kToolBuild, host).code,
            0);
}

// The message of a failed start names the program, and the folder when the
// folder was the trouble.
TEST_F(ToolRunTest, FailedStartIsToldWithTheProgramsName) {
  const std::string noFile = FormatSystemErrorMessage(ENOENT);
  struct Case {
    ToolCommand command;
    std::string text;
  } cases[] = {
      {{{"/nonexistent/Keelo", "-c", "a.c"}, {}}, "Cannot start \"/nonexistent/Keelo\": " + noFile},
      {{{"no-such-program-obrenta"}, {}}, "Cannot start \"no-such-program-obrenta\": " + noFile},
      {{{OBRENTA_FAKE_TOOL}, "/nonexistent-folder"},
       "Cannot start \"" OBRENTA_FAKE_TOOL "\" in \"/nonexistent-folder\": "
       "cannot open the working folder: " +
           noFile},
      {{{}, {}}, "No program is named to start."},
  };
  for (const Case& c : cases) {
    pelmora::ProcessError error = CToolRun::Start(c.command, kToolBuild, host);
    ASSERT_TRUE(error) << c.text;
    EXPECT_EQ(ToolStartErrorText(c.command, error), c.text);
  }
}

// Waits until done() holds; false after a minute, a bound that only a hang
// reaches.
bool WaitUntil(const std::function<bool()>& done) {
  for (auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
       std::chrono::steady_clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// The ticks that a fake tool started with --tally has written so far.
long TicksIn(const std::string& tally) {
  std::string text = pelmora::test::ReadWholeFile(tally);
  return text.empty() || text.back() != '\n' ? 0 : std::stol(text);
}

// At the program's end the runs still going are stopped, together with the
// programs they started, and no reader thread uses its sink afterwards (the
// sanitizer build would see a use after the sink is gone).
TEST(ToolRunStopTest, StopAllEndsEveryRunBeforeItsSinkGoes) {
  testing::TempFolder dir;
  auto host = std::make_unique<RecordingHost>();
  std::vector<pid_t> started;  // by the runs, in the background
  for (int i = 0; i < 2; ++i) {
    std::string pidFile = dir.path + "background" + std::to_string(i);
    ASSERT_FALSE(CToolRun::Start(
        {{"sh", "-c", "sh -c 'echo $$ > \"$0\"; exec sleep 600' '" + pidFile + "' & sleep 600"},
         {}},
        kToolDownload, *host));
    started.push_back(pelmora::test::PidWrittenTo(pidFile));
    ASSERT_GT(started.back(), 0);
  }
  CToolRun::StopAll();
  EXPECT_TRUE(host->Finished().empty());
  host.reset();
  for (pid_t pid : started)  // the background programs went with their runs
    EXPECT_TRUE(WaitUntil([pid] { return !pelmora::test::IsProcessRunning(pid); })) << pid;

  // Runs started afterwards work as before.
  RecordingHost after;
  ASSERT_FALSE(CToolRun::Start({{OBRENTA_FAKE_TOOL, "--out", "ok"}, {}}, kToolBuild, after));
  ASSERT_TRUE(after.WaitFinished(1));
  EXPECT_EQ(after.LinesOfKind(kToolBuild), (std::vector<std::string>{"ok"}));
  CToolRun::StopAll();
}

// A program that closes its output and goes on holds up neither kind of
// run's end (it would for ten minutes): a run of the toolkit's is killed, a
// user's program goes on, and neither is reported as finished.
TEST(ToolRunStopTest, ProgramThatClosedItsOutputDoesNotHoldUpTheEnd) {
  for (RunAtExit atExit : {RunAtExit::kStop, RunAtExit::kLeave}) {
    testing::TempFolder dir;
    RecordingHost host;
    // Its process id comes once its output has ended.
    ASSERT_FALSE(CToolRun::Start(
        {{OBRENTA_FAKE_TOOL, "--close", "--pid", dir.path + "pid", "--sleep", "600000"}, {}},
        kToolBuild, host, atExit));
    pid_t pid = pelmora::test::PidWrittenTo(dir.path + "pid");
    ASSERT_GT(pid, 0);
    CToolRun::StopAll();
    EXPECT_TRUE(host.Finished().empty());
    EXPECT_EQ(pelmora::test::IsProcessRunning(pid), atExit == RunAtExit::kLeave);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

// A run of the toolkit's that is stopped is asked to end first: a program
// that cleans up on SIGTERM gets to do so, and one that ignores SIGTERM is
// ended all the same, with its group.
TEST(ToolRunStopTest, StoppedRunsMayCleanUpAndEndEvenWhenTheyIgnoreIt) {
  testing::TempFolder dir;
  RecordingHost host;
  const std::string cleans = dir.path + "cleans", ignores = dir.path + "ignores";
  ASSERT_FALSE(CToolRun::Start(
      {{"sh", "-c",
        "trap 'echo cleaned up > \"$0.done\"; exit 0' TERM; echo $$ > \"$0\"; sleep 600 & wait",
        cleans},
       {}},
      kToolBuild, host));
  ASSERT_FALSE(
      CToolRun::Start({{"sh", "-c",
                        "trap '' TERM; sh -c 'echo $$ > \"$0\"; exec sleep 600' \"$0.child\" & "
                        "echo $$ > \"$0\"; wait",
                        ignores},
                       {}},
                      kToolDownload, host));
  const pid_t cleaner = pelmora::test::PidWrittenTo(cleans);
  const pid_t ignorer = pelmora::test::PidWrittenTo(ignores);
  const pid_t ignorersChild = pelmora::test::PidWrittenTo(ignores + ".child");
  ASSERT_GT(cleaner, 0);
  ASSERT_GT(ignorer, 0);
  ASSERT_GT(ignorersChild, 0);
  CToolRun::StopAll();
  EXPECT_EQ(pelmora::test::ReadWholeFile(cleans + ".done"), "cleaned up\n");
  for (pid_t pid : {cleaner, ignorer, ignorersChild})
    EXPECT_TRUE(WaitUntil([pid] { return !pelmora::test::IsProcessRunning(pid); })) << pid;
  EXPECT_TRUE(host.Finished().empty());
}

// The files of a test whose program runs in a process of its own (a death
// test starts the test program anew): fixed names in the test's private
// temporary folder.
std::string EndingProgramFile(const std::string& name) {
  const char* tmp = ::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/ending-program-" + name;
}

// The program in a process of its own: starts a user's program that prints
// for ever, and ends (with PATH holding no program) once it has printed.
void StartUsersProgramAndEnd() {
  RecordingHost host;
  if (CToolRun::Start({{OBRENTA_FAKE_TOOL, "--pid", EndingProgramFile("pid"), "--tally",
                        EndingProgramFile("tally"), "--ticks"},
                       {}},
                      kToolNotice, host, RunAtExit::kLeave))
    ::_exit(2);
  if (pelmora::test::PidWrittenTo(EndingProgramFile("pid")) <= 0) ::_exit(3);
  ::setenv("PATH", EndingProgramFile("no-programs").c_str(), 1);
  CToolRun::StopAll();
  ::_exit(host.Finished().empty() ? 0 : 4);
}

// A user's program that goes on printing after the program's end is neither
// killed nor broken by its lost reader, whatever PATH holds; nothing of it is
// posted any more.
TEST(ToolRunStopTest, UsersProgramGoesOnPrintingAfterTheEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StartUsersProgramAndEnd(), ::testing::ExitedWithCode(0), "");
  const pid_t pid = pelmora::test::PidWrittenTo(EndingProgramFile("pid"));
  ASSERT_GT(pid, 0);
  const std::string tally = EndingProgramFile("tally");
  const long ticks = TicksIn(tally);
  EXPECT_TRUE(WaitUntil([&] { return TicksIn(tally) >= ticks + 10; }));
  EXPECT_TRUE(pelmora::test::IsProcessRunning(pid));
  ::kill(pid, SIGKILL);
}

// Whether a process of this test may have a file system view of its own (a
// mount namespace, as root where the system allows it).
bool CanHideFiles() {
  pid_t pid = ::fork();
  if (pid == 0)
    ::_exit(::unshare(CLONE_NEWNS) == 0 &&
                    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                ? 0
                : 1);
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// When the reader of what a user's program still prints cannot start, the
// user is told so on standard error (no window is left then). Shown with the
// reader's program hidden from the ending program.
TEST(ToolRunStopTest, ReaderThatCannotStartIsTold) {
  if (!CanHideFiles()) GTEST_SKIP() << "cannot hide a file from a process here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("/dev/null", "/bin/cat", nullptr, MS_BIND, nullptr) != 0)
          ::_exit(5);
        StartUsersProgramAndEnd();
      },
      ::testing::ExitedWithCode(0),
      "Obrenta: what \".*obrenta_fake_tool\" still prints can no longer be read "
      "\\(/bin/cat: cannot start the program: Permission denied\\)");
  if (pid_t pid = pelmora::test::PidWrittenTo(EndingProgramFile("pid")); pid > 0)
    ::kill(pid, SIGKILL);
}

TEST(ToolRunStopTest, RunningKindsFollowTheRuns) {
  RecordingHost host;
  ASSERT_FALSE(CToolRun::Start({{OBRENTA_FAKE_TOOL, "--sleep", "30000"}, {}}, kToolDownload, host));
  ASSERT_FALSE(CToolRun::Start({{OBRENTA_FAKE_TOOL, "--sleep", "30000"}, {}}, kToolBuild, host));
  ASSERT_FALSE(CToolRun::Start({{OBRENTA_FAKE_TOOL}, {}}, kToolTags, host));
  ASSERT_TRUE(host.WaitFinished(1));
  // The tags reader ends after its end notice.
  EXPECT_TRUE(WaitUntil([] { return CToolRun::RunningKinds().size() == 2; }));
  EXPECT_EQ(CToolRun::RunningKinds(), (std::vector<int>{kToolBuild, kToolDownload}));
  CToolRun::StopAll();
  EXPECT_TRUE(CToolRun::RunningKinds().empty());
}

TEST(ToolCommands, ExitQuestionNamesTheRunsTheUserStarted) {
  struct Case {
    std::vector<int> kinds;
    const char* question;
  } cases[] = {
      {{}, ""},
      {{kToolNotice, kToolDependencies, kToolTags}, ""},  // user tools, dependencies, tags
      {{kToolBuild}, "The build is still running.\nStop it and exit?"},
      {{kToolSyntaxCheck, kToolTags}, "The syntax check is still running.\nStop it and exit?"},
      {{kToolNotice, kToolDownload}, "The download is still running.\nStop it and exit?"},
      {{kToolBuild, kToolDownload},
       "The build and the download are still running.\nStop them and exit?"},
      {{kToolBuild, kToolSyntaxCheck, kToolDownload},
       "The build, the syntax check and the download are still running.\nStop them and exit?"},
  };
  for (const Case& c : cases) EXPECT_EQ(StopRunsQuestion(c.kinds), c.question);
}

TEST(ToolCommands, ArgvOfEveryRun) {
  ToolchainFolders f{"/tk/Toolchain/", "/tk/IDE/Addons/"};
  using V = std::vector<std::string>;
  EXPECT_EQ(BuildCommand(f, "/p/", "demo").argv, (V{"/tk/Toolchain/Keelo", "@demo.rsp"}));
  EXPECT_EQ(BuildCommand(f, "/p/", "demo").workingFolder, "/p/");
  EXPECT_EQ(SyntaxCheckCommand(f, "/p/a b.c").argv, (V{"/tk/Toolchain/Keelo", "-c", "/p/a b.c"}));
  EXPECT_EQ(SyntaxCheckCommand(f, "/p/a.c").workingFolder, "");
  EXPECT_EQ(DownloadCommand(f, "ttyUSB0", "/p/demo.hex").argv,
            (V{"/tk/Toolchain/Quarlet", "-p", "ttyUSB0", "-c", "/p/demo.hex"}));
  EXPECT_EQ(DependenciesCommand(f, "/p/", "/p/demo.deps").argv,
            (V{"/tk/Toolchain/Keelo", "-L", "/p/demo.deps", "@/p/demo.deps"}));
  const V tagsOptions = {"/tk/IDE/Addons/ctags", "-f", "/p/demo.tags", "--language-force=C",
                         "--C-kinds=defglmpstuvx", "--fields=akmnsStz", "-n", "-V", "-I",
                         "__attribute__+"};
  V tags = tagsOptions;
  tags.insert(tags.end(), {"m.c", "./-x.h", "/p/-y.h", "a b.h"});
  EXPECT_EQ(TagsCommand(f, "/p/", "/p/demo.tags", {"m.c", "-x.h", "/p/-y.h", "a b.h"}).argv, tags);
  tags = tagsOptions;
  tags.insert(tags.end(), {"-L", "/dev/null"});
  EXPECT_EQ(TagsCommand(f, "/p/", "/p/demo.tags", {}).argv, tags);
  EXPECT_EQ(SimulatorCommand(f, "/p/", "demo").argv, (V{"/tk/Toolchain/Drovin", "demo.bin"}));
  // Without a toolkit folder the programs are searched on PATH.
  EXPECT_EQ(BuildCommand({}, "/p/", "demo").argv[0], "Keelo");
}

// Every name of the build's response file reads back as that file: one that
// the driver would take for an option, a response file, a pattern or several
// words is in the literal form, on a line of its own after "-r" and "-o".
TEST(ToolCommands, ResponseAndDependencyFiles) {
  using V = std::vector<std::string>;
  struct Case {
    V resources;
    std::string output;
    V sources;
    std::string text;
  } const cases[] = {
      {{"snd/a.mco", "b.mco"}, "demo.kobj", {"main.c", "../lib/x.c"},
       "-r \"snd/a.mco\"\r\n-r \"b.mco\"\r\n-o demo.kobj\r\n\"main.c\"\r\n\"../lib/x.c\"\r\n"},
      {{"a b.mco"}, "my demo.kobj", {"m.c", "a b.c", "x\"y.c"},
       "-r \"a b.mco\"\r\n-o \"my demo.kobj\"\r\n\"m.c\"\r\n\"a b.c\"\r\n\"x\"y.c\"\r\n"},
      {{}, "d.kobj", {"-x.c", "@a.c", "q*.c", "[ab].c", "s?.c", "q\" -L n.txt \"r.c", "-b\\\".c"},
       "-o d.kobj\r\n\"-x.c\" \r\n\"@a.c\" \r\n\"q*.c\" \r\n\"[ab].c\" \r\n\"s?.c\" \r\n"
       "\"q\\\" -L n.txt \\\"r.c\" \r\n\"-b\\\\\\\".c\" \r\n"},
      {{"-s.mco", "@s.mco", "q\" -v \"s.mco"}, "-d.kobj", {"m.c"},
       "-r\r\n\"-s.mco\" \r\n-r\r\n\"@s.mco\" \r\n-r\r\n\"q\\\" -v \\\"s.mco\" \r\n"
       "-o\r\n\"-d.kobj\" \r\n\"m.c\"\r\n"},
      {{}, "\"q.kobj", {"m.c"}, "-o \"\"q.kobj\"\r\n\"m.c\"\r\n"},
      {{}, "a\" b.kobj", {"m.c"}, "-o\r\n\"a\\\" b.kobj\" \r\n\"m.c\"\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResponseFileText(c.resources, c.output, c.sources), c.text) << c.output;
  EXPECT_EQ(DependencyListText({"main.c", "-m.c"}, {"io.h", "../x.h", "q\" -L n.txt \"r.h"}),
            "\"main.c\"\r\n\"-m.c\" \r\n\"io.h\"\r\n\"../x.h\"\r\n"
            "\"q\\\" -L n.txt \\\"r.h\" \r\n");
}

TEST(ToolCommands, EndTexts) {
  struct Case {
    int kind;
    const char* ok;
    const char* failed;
  } cases[] = {
      {1, "-- Build successful --", "-- Build failed --"},
      {2, "-- Syntax check successful --", "-- Syntax check failed --"},
      {3, "-- Download successful --", "-- Download failed --"},
      {5, "-- Updated dependencies --", "-- Dependencies failed --"},
      {6, "-- Updated tags --", "-- Tags failed --"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FinishedText(c.kind, 0), c.ok);
    EXPECT_EQ(FinishedText(c.kind, 1), c.failed);
    EXPECT_EQ(FinishedText(c.kind, 150), c.failed);  // -106 as an exit status
  }
  EXPECT_EQ(FinishedText(0, 0), "");
  EXPECT_EQ(FinishedText(4, 1), "");
  EXPECT_EQ(StartText(1), "-- Build started --");
  EXPECT_EQ(StartText(2), "-- Syntax check started --");
  EXPECT_EQ(StartText(3), "-- Download started --");
}

}  // namespace
}  // namespace obrenta
