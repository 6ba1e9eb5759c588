// The user's settings across real runs of the program: a first start on a new
// account, the settings file it leaves, and a second start that picks them up.
// The program runs as its own process on the test's X display and is closed
// the way a window manager closes a window.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "ide/app/tests/window_test_support.h"
#include "ide/app/obrenta_app.h"
#include "ide/app/wx_settings.h"
#include "ide/core/user_tools.h"
#include "platform/user_files.h"
#include "test_support/other_user.h"

// Last: it brings Xlib, whose macros would clash with names in the other headers.
#include "ide/app/tests/program_run.h"

namespace obrenta::testing {
namespace {

// The pane's entry in a saved layout with its "hidden" state bit set.
std::string WithPaneHidden(const std::string& layout, const std::string& pane) {
  size_t at = layout.find("name=" + pane + ";");
  size_t state = layout.find("state=", at);
  if (at == std::string::npos || state == std::string::npos) return layout;
  size_t digits = state + 6, end = layout.find(';', digits);
  unsigned long value = std::stoul(layout.substr(digits, end - digits)) | 2;  // hidden
  return layout.substr(0, digits) + std::to_string(value) + layout.substr(end);
}

bool PaneHidden(const std::string& layout, const std::string& pane) {
  size_t at = layout.find("name=" + pane + ";");
  size_t state = layout.find("state=", at);
  return at != std::string::npos && state != std::string::npos &&
         (std::stoul(layout.substr(state + 6)) & 2) != 0;
}

TEST(SettingsRoundTripTest, SettingsFileInTheConfigurationFolder) {
  std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  struct Case {
    const char* home;
    const char* configHome;  // null: not set
    const char* path;
  } cases[] = {
      {"/home/u", nullptr, "/home/u/.config/Brevane srl/Obrenta.conf"},
      {"/home/u", "/xdg/conf", "/xdg/conf/Brevane srl/Obrenta.conf"},
      {"/home/u", "relative/conf",
       "/home/u/.config/Brevane srl/Obrenta.conf"},  // only an absolute one counts
      {"/home/u", "", "/home/u/.config/Brevane srl/Obrenta.conf"},
  };
  for (const Case& c : cases) {
    ::setenv("HOME", c.home, 1);
    if (c.configHome)
      ::setenv("XDG_CONFIG_HOME", c.configHome, 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(UserSettingsPath(), c.path) << (c.configHome ? c.configHome : "(unset)");
  }
  ::setenv("HOME", savedHome.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
}

std::string FileBytes(const std::string& path) {
  std::string bytes;
  return pelmora::ReadFileWhole(path, bytes) ? bytes : std::string("<unreadable>");
}

// The lines of a text, each with its line end.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Values as the windows and the core keep them: bytes, whatever they are.
const std::pair<const char*, std::string> kOddValues[] = {
    {"Latin1", "caf\xe9 \xff\xfe"},
    {"Utf8", "caff\xc3\xa8 it\xe2\x80\x99s"},
    {"Mixed", "/home/u/caf\xe9/\xc3\xa8.kprj"},
    {"Variable", "$HOME $(ItemPath) %PATH%"},
    {"Blanks", "  lead and trail  "},
    {"Quotes", "\"quoted\" and \\ backslash"},
    {"Empty", ""},
};

// A byte that is not UTF-8 anywhere in the file loses nothing: every value
// reads back as written, and the lines left alone are written back as they
// were read.
TEST(SettingsFileTest, BytesThatAreNotUtf8AreKeptByteForByte) {
  std::string folder = MakeScratchFolder();
  std::string path = folder + "Obrenta.conf";
  {
    CWxSettings settings(path);
    for (const auto& [key, value] : kOddValues) settings.SetString("Odd", key, value);
    settings.SetString("Recent File List", "File1", "/src/caf\xe9.c");
    settings.SetString("Sect\xe9on", "K\xe9y", "v");
    SaveUserTools(settings,
                  {{"&Caf\xe9", "/usr/bin/caf\xe9", "$(ItemPath) --x=\xe9", "/tmp/\xe9"}});
    ASSERT_TRUE(settings.Flush());
    EXPECT_TRUE(settings.ReadProblem().empty());
  }
  std::string written = FileBytes(path);
  EXPECT_NE(written.find("File1=/src/caf\xe9.c\n"), std::string::npos) << written;
  // A hand-made line with a stray byte, as an editor in another encoding leaves it.
  WriteTextFile(path, written + "[Target]\nComPort=tty\xb5S0\n; \xa9 2024\n");
  std::string before = FileBytes(path);

  CWxSettings settings(path);
  EXPECT_TRUE(settings.ReadProblem().empty());
  for (const auto& [key, value] : kOddValues) EXPECT_EQ(settings.GetString("Odd", key, "?"), value);
  EXPECT_EQ(settings.GetString("Recent File List", "File1", ""), "/src/caf\xe9.c");
  EXPECT_EQ(settings.GetString("Sect\xe9on", "K\xe9y", ""), "v");
  EXPECT_EQ(settings.GetString("Target", "ComPort", ""), "tty\xb5S0");
  EXPECT_EQ(LoadUserTools(settings),
            (std::vector<UserTool>{
                {"&Caf\xe9", "/usr/bin/caf\xe9", "$(ItemPath) --x=\xe9", "/tmp/\xe9"}}));
  settings.SetInt("Setup", "Version", 7);
  ASSERT_TRUE(settings.Flush());
  std::string after = FileBytes(path);
  for (const std::string& line : LinesOf(before))
    EXPECT_NE(after.find(line), std::string::npos) << "lost: " << line;
  EXPECT_FALSE(std::filesystem::exists(path + ".bad"));
}

// Names and comments come back through the store as they were, those that a
// hand-edited file can hold included: white space or a CR at a name's end,
// a line feed in a name, a first key that begins like a byte-order mark, a
// comment line that ends with a CR.
TEST(SettingsFileTest, NamesAndCommentsAreKeptByteForByte) {
  const std::string path = MakeScratchFolder() + "Obrenta.conf";
  const std::pair<const char*, const char*> names[] = {{"", "\xEF\xBB\xBF_first"},
                                                       {"", "a "},
                                                       {"Group\t", "\r"},
                                                       {"Group\t", "a\nb"},
                                                       {"Odd \r", "tab\t"}};
  {
    CWxSettings settings(path);
    for (const auto& [group, key] : names) settings.SetString(group, key, key);
    ASSERT_TRUE(settings.Flush());
  }
  WriteTextFile(path, "; comment\r\r\n" + FileBytes(path));
  for (int run = 0; run < 2; ++run) {
    CWxSettings settings(path);
    EXPECT_TRUE(settings.ReadProblem().empty()) << FileBytes(path);
    for (const auto& [group, key] : names)
      EXPECT_EQ(settings.GetString(group, key, "?"), key) << ::testing::PrintToString(key);
    settings.SetInt("Setup", "Version", run);
    ASSERT_TRUE(settings.Flush());
    EXPECT_TRUE(FileBytes(path).starts_with("; comment\r\r\n")) << FileBytes(path);
  }
}

// A file that cannot be read whole is kept aside, never written over; the
// settings that could be read are used and written anew, and the next start
// reads the new file whole.
TEST(SettingsFileTest, FileThatCannotBeReadWholeIsKeptAside) {
  const std::string good = "[Target]\nComPort=ttyUSB3\n[Recent File List]\nFile1=/src/a.c\n";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"a group header without its end", good + "[Settings\nLayout=x\n"},
      {"a line without '='", "junk line\n" + good},
      {"an entry without a name", good + "=nameless\n"},
      {"a NUL byte", good + std::string("[Odd]\nKey=a\0b\n", 15)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string folder = MakeScratchFolder();
    std::string path = folder + "Obrenta.conf";
    WriteTextFile(path, "keep me\n");
    ASSERT_TRUE(pelmora::RenameAside(path, ".bad") == path + ".bad");  // an older one stays
    WriteTextFile(path, c.text);
    {
      CWxSettings settings(path);
      EXPECT_NE(settings.ReadProblem().Find(wxString::FromUTF8(path + ".bad.2")), wxNOT_FOUND)
          << settings.ReadProblem();
      EXPECT_EQ(settings.GetString("Target", "ComPort", ""), "ttyUSB3");
      EXPECT_EQ(settings.GetString("Recent File List", "File1", ""), "/src/a.c");
    }
    EXPECT_EQ(FileBytes(path + ".bad.2"), c.text);
    EXPECT_EQ(FileBytes(path + ".bad"), "keep me\n");
    CWxSettings again(path);
    EXPECT_TRUE(again.ReadProblem().empty()) << again.ReadProblem();
    EXPECT_EQ(again.GetString("Target", "ComPort", ""), "ttyUSB3");
    EXPECT_EQ(again.GetString("Recent File List", "File1", ""), "/src/a.c");
  }

  // A file that cannot be read at all (here a folder in its place) goes aside
  // with all it holds.
  std::string folder = MakeScratchFolder();
  std::string path = folder + "Obrenta.conf";
  std::filesystem::create_directories(path);
  WriteTextFile(path + "/inside", "x");
  {
    CWxSettings settings(path);
    EXPECT_NE(settings.ReadProblem().Find("Is a directory"), wxNOT_FOUND) << settings.ReadProblem();
    settings.SetString("Target", "ComPort", "ttyS1");
  }
  EXPECT_EQ(FileBytes(path + ".bad/inside"), "x");
  EXPECT_EQ(CWxSettings(path).GetString("Target", "ComPort", ""), "ttyS1");
}

// A write that fails (here the folder is a file) is told in a box, once
// until a write succeeds again, as it is at the program's end.
TEST(SettingsFileTest, FailedWriteIsToldInABox) {
  std::string folder = MakeScratchFolder();
  std::string path = folder + "file/Obrenta.conf";
  CObrentaApp& app = wxGetApp();
  Answers answers(wxOK);
  const std::vector<std::string>& told = answers.told;
  std::unique_ptr<CWxSettings> previous = app.UseSettings(std::make_unique<CWxSettings>(path));
  WriteTextFile(folder + "file", "x");
  app.Settings().SetString("Target", "ComPort", "ttyS1");
  app.SaveSettings();
  app.Settings().SetString("Target", "ComPort", "ttyS2");
  app.SaveSettings();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(path), std::string::npos) << told[0];
  EXPECT_NE(told[0].find("Not a directory"), std::string::npos) << told[0];
  app.UseSettings(std::move(previous));
}

// Where the settings' folder takes no new file, the file is not written where
// it stands (a crash or a full disk could leave it half written): it stays
// as it was, and the failed write is told with the reason.
TEST(SettingsFileTest, FileInAFolderThatTakesNoNewFileIsLeftAsItWas) {
  if (!pelmora::test::CanActAsOtherUser()) GTEST_SKIP() << "needs a second user";
  const std::string folder = MakeScratchFolder() + "locked";
  std::filesystem::create_directory(folder);
  const std::string old = "[Target]\nComPort=ttyS0\n";
  WriteTextFile(folder + "/Obrenta.conf", old);
  std::filesystem::permissions(folder + "/Obrenta.conf", std::filesystem::perms(0666));
  std::filesystem::permissions(folder, std::filesystem::perms(0555));
  EXPECT_TRUE(pelmora::test::AsOtherUser(folder, [] {
    CWxSettings settings("Obrenta.conf");
    settings.SetString("Target", "ComPort", "ttyS1");
    return !settings.Flush() && settings.WriteProblem().Contains("left as it was") &&
           settings.WriteProblem().Contains("Permission denied");
  }));
  EXPECT_EQ(FileBytes(folder + "/Obrenta.conf"), old);
}

// The real program tells of a settings file it could not read whole in a box
// above its window, and goes on with what it could read.
TEST(SettingsRoundTripTest, StartTellsOfAFileThatCouldNotBeReadWhole) {
  CDisplay display;
  ASSERT_TRUE(display.IsOpen());
  std::string home = MakeScratchFolder() + "home";
  std::string settingsPath = home + "/.config/Brevane srl/Obrenta.conf";
  std::filesystem::create_directories(home + "/.config/Brevane srl");
  std::string text = "[Setup]\nVersion=" + std::to_string(PackedProgramVersion()) +
                     "\n[Target]\nComPort=ttyUSB3\nnot a setting\n";
  WriteTextFile(settingsPath, text);

  CProgramRun run(home);
  ASSERT_GT(run.Pid(), 0);
  ASSERT_TRUE(run.WaitForWindows(display, [](const auto& windows) {
    return windows.size() == 2;  // the frame and the box, both with the program's title
  }));
  for (const std::string& title : run.titlesSeen) EXPECT_TRUE(IsFrame(title)) << title;
  EXPECT_EQ(FileBytes(settingsPath + ".bad"), text);
  ::kill(run.Pid(), SIGTERM);
  run.WaitForExit();
  CWxSettings settings(settingsPath);
  EXPECT_TRUE(settings.ReadProblem().empty());
  EXPECT_EQ(settings.GetString("Target", "ComPort", ""), "ttyUSB3");
}

TEST(SettingsRoundTripTest, FirstStartLeavesSettingsThatTheSecondStartRestores) {
  CDisplay display;
  ASSERT_TRUE(display.IsOpen());
  std::string folder = MakeScratchFolder();
  std::string home = folder + "home";
  std::filesystem::create_directories(home);
  std::string settingsPath = home + "/.config/Brevane srl/Obrenta.conf";

  // First start on a new account: the Welcome dialog and the main window,
  // and no other box, neither at start nor at exit.
  {
    CProgramRun run(home);
    ASSERT_GT(run.Pid(), 0);
    ASSERT_TRUE(run.WaitForWindows(display, [](const auto& windows) {
      return WindowTitled(windows, [](const std::string& t) { return t == kWelcomeTitle; }) != 0;
    }));
    std::this_thread::sleep_for(std::chrono::seconds(1));  // time for a late error box
    ASSERT_TRUE(run.WaitForWindows(display, [](const auto&) { return true; }));
    for (const std::string& title : run.titlesSeen)
      EXPECT_TRUE(IsFrame(title) || title == kWelcomeTitle) << title;
    display.Close(WindowTitled(display.WindowsOf(run.Pid()),
                               [](const std::string& t) { return t == kWelcomeTitle; }));
    ASSERT_TRUE(run.WaitForWindows(display, [](const auto& windows) {
      return windows.size() == 1 && WindowTitled(windows, IsFrame);
    }));
    EXPECT_EQ(CloseProgram(display, run), 0);
  }
  ASSERT_TRUE(std::filesystem::is_regular_file(settingsPath));
  EXPECT_EQ(std::filesystem::status(home + "/.config/Brevane srl").permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  // What the user would have done in the first run: files and a project
  // opened, a port chosen, the Terminal pane closed.
  std::string source = folder + "main.c";
  std::string project = folder + "demo.kprj";
  WriteTextFile(source, "int main(void) { return 0; }\n");
  WriteTextFile(project, "[Obrenta]\r\nVersion=0x0100\r\n[Source Files]\r\nFile0=main.c\r\n");
  std::string layout;
  {
    CWxSettings settings(settingsPath);
    EXPECT_EQ(settings.GetInt("Setup", "Version", 0), static_cast<int>(PackedProgramVersion()));
    layout = settings.GetString("Settings", "Layout", "");
    ASSERT_NE(layout.find("name=Terminal;"), std::string::npos) << layout;
    ASSERT_FALSE(PaneHidden(layout, "Terminal"));
    settings.SetString("Settings", "Layout", WithPaneHidden(layout, "Terminal"));
    settings.SetString("Recent File List", "File1", source);
    settings.SetString("Recent Project List", "Project1", project);
    settings.SetString("Target", "ComPort", "ttyUSB3");
  }

  // The second start is no first start, and what it read comes back at exit.
  {
    CProgramRun run(home);
    ASSERT_GT(run.Pid(), 0);
    ASSERT_TRUE(run.WaitForWindows(
        display, [](const auto& windows) { return WindowTitled(windows, IsFrame); }));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(run.WaitForWindows(display, [](const auto&) { return true; }));
    for (const std::string& title : run.titlesSeen) EXPECT_TRUE(IsFrame(title)) << title;
    EXPECT_EQ(CloseProgram(display, run), 0);
  }
  CWxSettings settings(settingsPath);
  EXPECT_EQ(settings.GetString("Recent File List", "File1", ""), source);
  EXPECT_EQ(settings.GetString("Recent Project List", "Project1", ""), project);
  EXPECT_EQ(settings.GetString("Target", "ComPort", ""), "ttyUSB3");
  EXPECT_TRUE(PaneHidden(settings.GetString("Settings", "Layout", ""), "Terminal"));
  EXPECT_EQ(settings.GetInt("Setup", "Version", 0), static_cast<int>(PackedProgramVersion()));
}

}  // namespace
}  // namespace obrenta::testing
