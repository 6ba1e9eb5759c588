// The program's end while tools run: the runs the user started are stopped
// after one question, a user tool is a program of its own that goes on, and
// the end never waits for it.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "ide/app/tests/window_test_support.h"
#include "ide/app/wx_settings.h"
#include "ide/core/tool_run.h"
#include "ide/core/user_tools.h"
#include "test_support/child_process.h"

// Last: it brings Xlib, whose macros would clash with names in the other headers.
#include "ide/app/tests/program_run.h"

namespace obrenta::testing {
namespace {

const char kFakeTool[] = PELMORA_BINARY_DIR "/tests/obrenta_fake_tool";

// The ticks that a fake tool started with --tally has written so far.
long TicksIn(const std::string& tally) {
  std::string text = pelmora::test::ReadWholeFile(tally);
  return text.empty() || text.back() != '\n' ? 0 : std::stol(text);
}

// Kills a process the test made, whoever its parent is now.
struct KillAtEnd {
  pid_t pid = -1;
  ~KillAtEnd() {
    if (pid > 0) ::kill(pid, SIGKILL);
  }
};

// A build that runs makes the close ask first: No keeps the window and the
// build, Yes closes the window and the build ends with the program.
TEST(ExitTest, RunningBuildIsStoppedAfterOneQuestion) {
  Answers answers(wxNO);
  const std::vector<std::string>& asked = answers.told;
  ASSERT_FALSE(
      CToolRun::Start({{kFakeTool, "--sleep", "30000"}, {}}, kToolBuild, TheProjectHost()));

  EXPECT_FALSE(RestartFrame(false));
  EXPECT_EQ(asked, (std::vector<std::string>{"The build is still running.\nStop it and exit?"}));
  EXPECT_EQ(CToolRun::RunningKinds(), (std::vector<int>{kToolBuild}));

  answers.answer = wxYES;
  EXPECT_TRUE(RestartFrame(false));
  EXPECT_EQ(asked.size(), 2u);
  // What the program's end does once the window has closed.
  CToolRun::StopAll();
  EXPECT_TRUE(CToolRun::RunningKinds().empty());
}

// The real program, with a user tool started from the Tools menu by keys:
// the exit by the File menu's keys asks no question and does not wait for the
// tool (which never ends), and the tool runs on, still printing; its
// settings, one byte of them not UTF-8, are all still there.
TEST(ExitTest, ExitLeavesAUserToolRunning) {
  CDisplay display;
  ASSERT_TRUE(display.IsOpen());
  std::string folder = MakeScratchFolder();
  std::string home = folder + "home";
  std::string settingsPath = home + "/.config/Brevane srl/Obrenta.conf";
  std::string pidFile = folder + "tool.pid";
  std::string tally = folder + "tool.tally";
  const std::vector<UserTool> tools{
      {"&Sleeper", kFakeTool, "--pid \"" + pidFile + "\" --tally \"" + tally + "\" --ticks", ""}};
  {
    CWxSettings settings(settingsPath);
    settings.SetInt("Setup", "Version", static_cast<int>(PackedProgramVersion()));
    SaveUserTools(settings, tools);
    settings.SetString("Recent File List", "File1", folder + "caf\xe9.c");
  }
  WriteTextFile(folder + "caf\xe9.c", "int x;\n");

  CProgramRun run(home);
  ASSERT_GT(run.Pid(), 0);
  ASSERT_TRUE(run.WaitForWindows(
      display, [](const auto& windows) { return WindowTitled(windows, IsFrame) != 0; }));
  ASSERT_TRUE(ChooseFromMenu(display, run, "alt+t", "s"));  // Tools, Sleeper
  KillAtEnd tool{pelmora::test::PidWrittenTo(pidFile)};
  ASSERT_GT(tool.pid, 0);

  ASSERT_TRUE(ChooseFromMenu(display, run, "alt+f", "x"));  // File, Exit
  EXPECT_EQ(run.WaitForExit(), 0);
  // No box: only the frame and the menus (windows named after the program).
  for (const std::string& title : run.titlesSeen)
    EXPECT_TRUE(IsFrame(title) || title == "Obrenta") << title;

  // Ten more ticks written after the end.
  long ticks = TicksIn(tally);
  EXPECT_TRUE(PumpUntil([&] { return TicksIn(tally) >= ticks + 10; }));
  EXPECT_TRUE(pelmora::test::IsProcessRunning(tool.pid));
  CWxSettings settings(settingsPath);
  EXPECT_TRUE(settings.ReadProblem().empty());
  EXPECT_EQ(LoadUserTools(settings), tools);
  EXPECT_EQ(settings.GetString("Recent File List", "File1", ""), folder + "caf\xe9.c");
}

}  // namespace
}  // namespace obrenta::testing
