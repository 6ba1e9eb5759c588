#include "ide/core/tool_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

class ToolRunTest : public ::testing::Test {
 protected:
  RecordingHost host;
  int Run(std::vector<std::string> argv, int kind = kToolBuild, std::string folder = {}) {
    argv.insert(argv.begin(), OBRENTA_FAKE_TOOL);
    int error = CToolRun::Start({argv, folder}, kind, host);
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

TEST_F(ToolRunTest, ProgramThatCannotStartPostsItsError) {
  int error = CToolRun::Start({{"/nonexistent/Keelo", "x"}, {}}, kToolSyntaxCheck, host);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(host.finished, (std::vector<std::pair<int, int>>{{kToolSyntaxCheck, ENOENT}}));
  EXPECT_FALSE(FormatSystemErrorMessage(ENOENT).empty());
  EXPECT_EQ(CToolRun::Start({{}, {}}, kToolBuild, host), ENOENT);
  EXPECT_NE(CToolRun::Start({{OBRENTA_FAKE_TOOL}, "/nonexistent-folder"}, kToolBuild, host), 0);
}

// At the program's end the runs still going are stopped, together with the
// programs they started, and no reader thread uses its sink afterwards (the
// sanitizer build would see a use after the sink is gone).
TEST(ToolRunStopTest, StopAllEndsEveryRunBeforeItsSinkGoes) {
  testing::TempFolder dir;
  std::string marker = dir.path + "late";
  auto host = std::make_unique<RecordingHost>();
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(CToolRun::Start({{"sh", "-c", "(sleep 2; touch '" + marker + "') & sleep 1"}, {}},
                              kToolDownload, *host),
              0);
  CToolRun::StopAll();
  EXPECT_TRUE(host->Finished().empty());
  host.reset();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_FALSE(std::filesystem::exists(marker));  // the background program went with its run

  // Runs started afterwards work as before.
  RecordingHost after;
  ASSERT_EQ(CToolRun::Start({{OBRENTA_FAKE_TOOL, "--out", "ok"}, {}}, kToolBuild, after), 0);
  ASSERT_TRUE(after.WaitFinished(1));
  EXPECT_EQ(after.LinesOfKind(kToolBuild), (std::vector<std::string>{"ok"}));
  CToolRun::StopAll();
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
  EXPECT_EQ(TagsCommand(f, "/p/", "/p/demo.tags", "/p/demo.deps").argv,
            (V{"/tk/IDE/Addons/ctags", "-f", "/p/demo.tags", "--language-force=C",
               "--C-kinds=defglmpstuvx", "--fields=akmnsStz", "-n", "-V", "-I", "__attribute__+",
               "-L", "/p/demo.deps"}));
  EXPECT_EQ(SimulatorCommand(f, "/p/", "demo").argv, (V{"/tk/Toolchain/Drovin", "demo.bin"}));
  // Without a toolkit folder the programs are searched on PATH.
  EXPECT_EQ(BuildCommand({}, "/p/", "demo").argv[0], "Keelo");
}

TEST(ToolCommands, ResponseAndDependencyFiles) {
  EXPECT_EQ(ResponseFileText({"snd/a.mco", "b.mco"}, "demo.kobj", {"main.c", "../lib/x.c"}),
            "-r \"snd/a.mco\"\r\n-r \"b.mco\"\r\n-o demo.kobj\r\n\"main.c\"\r\n\"../lib/x.c\"\r\n");
  EXPECT_EQ(ResponseFileText({}, "my demo.kobj", {"m.c"}), "-o \"my demo.kobj\"\r\n\"m.c\"\r\n");
  EXPECT_EQ(DependencyListText({"main.c"}, {"io.h", "../x.h"}),
            "\"main.c\"\r\n\"io.h\"\r\n\"../x.h\"\r\n");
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
