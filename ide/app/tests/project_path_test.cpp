// Projects whose path holds bytes that are not UTF-8 (a folder named in an
// 8-bit code page): they open from the command line, from File > Open and
// from the recent-project list, with every byte of the path kept.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "ide/app/path_text.h"
#include "ide/app/tests/window_test_support.h"
#include "test_support/child_process.h"

namespace obrenta::testing {
namespace {

// "café" in Latin-1: the E9 byte alone is no UTF-8.
std::string ProjectInLatin1Folder() {
  std::string folder = MakeScratchFolder() + "caf\xE9/";
  std::filesystem::create_directories(folder);
  WriteTextFile(folder + "main.c", "void main(void) {}\n");
  WriteTextFile(folder + "d\xE9mo.kprj",
                "[Obrenta]\r\nVersion=0x0100\r\n[Source Files]\r\nFile0=main.c\r\n");
  return folder + "d\xE9mo.kprj";
}

TEST(ProjectPathTest, FileNamesKeepEveryByteThroughTheWindowsText) {
  for (std::string path :
       {"/tmp/caf\xE9/d\xE9mo.kprj", "/tmp/caf\xC3\xA9/main.c", "/a/\xFF\xFE", "/plain/ascii.c"})
    EXPECT_EQ(PathFromWx(PathToWx(path)), path);
  EXPECT_EQ(PathToWx("/tmp/caf\xC3\xA9"), wxString::FromUTF8("/tmp/caf\xC3\xA9"));
}

TEST(ProjectPathTest, ProjectInAFolderNamedInLatin1Opens) {
  CloseProjectAndDocuments();
  std::string path = ProjectInLatin1Folder();

  // File > Open (and a dropped file) hand the path to the application.
  wxGetApp().OpenDocumentFile(path);
  ASSERT_NE(Frame().GetProject(), nullptr);
  EXPECT_EQ(Frame().GetProject()->PathName(), path);
  ASSERT_GE(wxGetApp().RecentProjects().GetCount(), 1u);
  EXPECT_EQ(PathFromWx(wxGetApp().RecentProjects().GetHistoryFile(0)), path);

  // The recent-project list opens it again.
  Frame().CloseProject();
  wxCommandEvent recent(wxEVT_MENU, ID_RECENT_PROJECT_FIRST);
  wxTheApp->ProcessEvent(recent);
  ASSERT_NE(Frame().GetProject(), nullptr);
  EXPECT_EQ(Frame().GetProject()->PathName(), path);

  // A start with the path on the command line, as the system passes it.
  wxGetApp().SetExitOnFrameDelete(false);
  Frame().Close(true);
  ASSERT_TRUE(PumpUntil([] { return GetMainFrame() == nullptr; }, 5000));
  wxGetApp().ShowMainFrame(new CMainFrame(wxGetApp().DocManager()), ParseShellCommand({path}));
  Pump(200);
  ASSERT_NE(Frame().GetProject(), nullptr);
  EXPECT_EQ(Frame().GetProject()->PathName(), path);
  CloseProjectAndDocuments();
}

// Every file named on the command line opens; one that does not exist is
// told of, and so is a recent file that is gone.
TEST(ProjectPathTest, CommandLineFilesOpenAndMissingOnesAreTold) {
  std::string folder = MakeScratchFolder();
  WriteTextFile(folder + "a.c", "int a;\n");
  WriteTextFile(folder + "b.c", "int b;\n");
  Answers answers(wxOK);
  const std::vector<std::string>& told = answers.told;
  wxGetApp().SetExitOnFrameDelete(false);
  Frame().Close(true);
  ASSERT_TRUE(PumpUntil([] { return GetMainFrame() == nullptr; }, 5000));
  wxGetApp().ShowMainFrame(new CMainFrame(wxGetApp().DocManager()),
                           ParseShellCommand({"a.c", "gone.c", "b.c"}, folder));
  ASSERT_TRUE(PumpUntil([&] { return !told.empty(); }, 5000));
  std::vector<std::string> open;
  for (wxDocument* document : wxGetApp().DocManager()->GetDocumentsVector())
    open.push_back(PathFromWx(document->GetFilename()));
  std::sort(open.begin(), open.end());
  EXPECT_EQ(open, (std::vector<std::string>{folder + "a.c", folder + "b.c"}));
  EXPECT_EQ(told, (std::vector<std::string>{"The file \"" + folder + "gone.c\" does not exist."}));

  // The recent list's first entry is b.c, opened last: gone now, it is told
  // of and leaves the list.
  CloseProjectAndDocuments();
  std::filesystem::remove(folder + "b.c");
  ASSERT_EQ(PathFromWx(wxGetApp().RecentFiles().GetHistoryFile(0)), folder + "b.c");
  wxCommandEvent recent(wxEVT_MENU, ID_FILE_MRU_FIRST);
  wxTheApp->ProcessEvent(recent);
  EXPECT_EQ(told.back(), "The file \"" + folder + "b.c\" does not exist.");
  EXPECT_EQ(PathFromWx(wxGetApp().RecentFiles().GetHistoryFile(0)), folder + "a.c");
}

// The program itself, given the path as the system passes it: the project
// opens, which its dependency run (started when the project is shown)
// reveals by the list it writes beside the project file.
TEST(ProjectPathTest, ProgramOpensTheProjectNamedOnItsCommandLine) {
  std::string path = ProjectInLatin1Folder();
  std::string deps = path.substr(0, path.size() - 5) + ".deps";
  std::string home = MakeScratchFolder();
  std::vector<std::string> environment{"HOME=" + home, "PELMORA_TOOLKIT=" PELMORA_BINARY_DIR,
                                       "NO_AT_BRIDGE=1", "ASAN_OPTIONS=detect_leaks=0"};
  for (const char* name : {"DISPLAY", "PATH", "TMPDIR", "XAUTHORITY"})
    if (const char* value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  pelmora::test::ChildStart start({PELMORA_BINARY_DIR "/IDE/Obrenta", path});
  start.Environment(environment);
  pid_t pid = start.Spawn();
  ASSERT_GT(pid, 0);
  bool opened = PumpUntil([&] { return std::filesystem::exists(deps); }, 60000);
  ::kill(pid, SIGKILL);
  pelmora::test::WaitForExitCode(pid);
  EXPECT_TRUE(opened) << "no " << deps;
}

}  // namespace
}  // namespace obrenta::testing
