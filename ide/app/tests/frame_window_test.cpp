// The main frame for real: start-up state, the Output pane, projects, builds
// with the real driver and the jump from a diagnostic to the editor.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "ide/app/dialogs.h"
#include "ide/app/editor_view.h"
#include "ide/app/output_pane.h"
#include "ide/app/path_text.h"
#include "ide/app/project_explorer_bar.h"
#include "ide/app/tests/window_test_support.h"
#include "ide/app/tool_launch.h"
#include "ide/core/open_documents.h"
#include "ide/core/tab_group_layout.h"
#include "ide/core/terminal_programs.h"
#include "platform/user_files.h"
#include "test_support/child_process.h"

namespace obrenta::testing {
namespace {

std::string FileBytes(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(pelmora::ReadFileWhole(path, bytes)) << path;
  return bytes;
}

bool FileExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

std::string ProjectFileText(const std::string& sourceName) {
  return "[Obrenta]\r\nVersion=0x0100\r\n[Source Files]\r\nFile0=" + sourceName + "\r\n";
}

// A project folder with one source file and its project file.
struct ScratchProject {
  std::string folder = MakeScratchFolder();
  std::string projectPath = folder + "demo.kprj";
  std::string sourcePath = folder + "main.c";

  explicit ScratchProject(const std::string& source) {
    WriteTextFile(sourcePath, source);
    WriteTextFile(projectPath, ProjectFileText("main.c"));
  }
};

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override { CloseProjectAndDocuments(); }
  void TearDown() override {
    // Runs of the test end before the next test's project opens.
    PumpUntil([] {
      return !Frame().GetProject() ||
             (!Frame().GetProject()->IsBuilding() && !Frame().GetProject()->IsUpdatingTags());
    });
    Pump();
  }
  // Opens the project and waits for its dependency and tags runs.
  static void OpenAndSettle(const std::string& path) {
    ASSERT_EQ(Frame().OpenProject(path), ProjectOpening::kOpened);
    ASSERT_TRUE(PumpUntil([] { return !Frame().GetProject()->IsUpdatingTags(); }));
    Pump();
  }
  // Opens the project and starts a run of a tool by its command: while it
  // runs, no build or download can start.
  static void OpenAndStart(const ScratchProject& project, int command, int tool) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSettle(project.projectPath));
    SendCommand(WxId(command));
    EXPECT_TRUE(Frame().GetProject()->IsRunning(tool));
    EXPECT_FALSE(IsEnabled(WxId(ID_BUILD_ALL)));
    EXPECT_FALSE(IsEnabled(WxId(ID_DOWNLOAD)));
  }
  // Waits for the end line of a run ("Build", "Download") in the Output pane.
  static void WaitForTheEndOf(const std::string& run) {
    ASSERT_TRUE(PumpUntil([&] {
      return OutputHas("-- " + run + " successful --") || OutputHas("-- " + run + " failed --");
    }));
  }
  // Waits for the run's end: the Output pane shows its start and `end`
  // ("successful", "failed").
  static void ExpectRunToEnd(const std::string& run, const std::string& end) {
    ASSERT_NO_FATAL_FAILURE(WaitForTheEndOf(run));
    EXPECT_TRUE(OutputHas("-- " + run + " started --"));
    EXPECT_TRUE(OutputHas("-- " + run + " " + end + " --"));
  }
  // Builds the open project and waits for the end notice.
  void BuildAndWait() {
    SendCommand(WxId(ID_BUILD_ALL));
    ASSERT_NO_FATAL_FAILURE(WaitForTheEndOf("Build"));
  }
};

TEST_F(FrameTest, StartsWithThePanesAndNoProject) {
  EXPECT_EQ(Frame().GetTitle(), "Pelmora IDE");
  EXPECT_TRUE(Frame().IsPaneShown(&Frame().Output()));
  EXPECT_EQ(Frame().GetProject(), nullptr);
  EXPECT_FALSE(IsEnabled(WxId(ID_BUILD_ALL)));
  EXPECT_FALSE(IsEnabled(WxId(ID_GO)));
  EXPECT_FALSE(IsEnabled(WxId(ID_PROJECT_CLOSE)));
  EXPECT_FALSE(IsEnabled(WxId(ID_WINDOW_CLOSE_ALL)));
}

TEST_F(FrameTest, ViewCommandsHideAndShowTheOutputPane) {
  wxWindow* output = &Frame().Output();
  SendCommand(WxId(ID_VIEW_OUTPUT));
  EXPECT_FALSE(Frame().IsPaneShown(output));
  SendCommand(WxId(ID_VIEW_OUTPUT));
  EXPECT_TRUE(Frame().IsPaneShown(output));
}

TEST_F(FrameTest, OutputPaneReplacesTheLastLineAfterACarriageReturn) {
  COutputViewBar& output = Frame().Output();
  output.AppendLine("\rfirst");  // on an empty pane it becomes the first line
  output.AppendLine("50%");
  output.AppendLine("\r60%");
  output.AppendLine("\r70%  \t");
  EXPECT_EQ(output.Lines(), (std::vector<std::string>{"first", "70%"}));
  EXPECT_EQ(output.GetCtrl()->GetText(), "first\r\n70%\r\n");
  EXPECT_TRUE(output.GetCtrl()->GetReadOnly());
  output.ClearOutput();
  EXPECT_TRUE(output.Lines().empty());
}

TEST_F(FrameTest, OutputShowsTheRunKindsOfThePaneOnly) {
  TheProjectHost().PostLine("dropped", kToolDependencies);
  TheProjectHost().PostLine("shown", kToolDownload);
  TheProjectHost().PostLine("dropped too", kToolTags);
  TheProjectHost().PostLine("last", kToolNotice);
  EXPECT_TRUE(PumpUntil([] { return !TheOutputFeed().HasQueued(); }, 10000));
  EXPECT_EQ(Frame().Output().Lines(), (std::vector<std::string>{"shown", "last"}));
}

TEST_F(FrameTest, OpensAProjectOnceAndKeepsItWhenAnotherFailsToLoad) {
  ScratchProject project("int main(void)\n{\n    return 0;\n}\n");
  ASSERT_EQ(Frame().OpenProject(project.projectPath), ProjectOpening::kOpened);
  CPelmoraProject* opened = Frame().GetProject();
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(opened->ContainsFile(project.sourcePath));
  EXPECT_TRUE(IsEnabled(WxId(ID_BUILD_ALL)));
  EXPECT_TRUE(IsEnabled(WxId(ID_GO)));

  // The same project by another path; a name that differs in case is another file.
  std::string spelled = project.folder + "./demo.kprj";
  EXPECT_EQ(Frame().OpenProject(spelled), ProjectOpening::kOpened);
  EXPECT_EQ(Frame().GetProject(), opened);
  EXPECT_EQ(Frame().OpenProject(project.folder + "DEMO.KPRJ"), ProjectOpening::kNotLoaded);
  EXPECT_EQ(Frame().GetProject(), opened);

  WriteTextFile(project.folder + "bad.kprj", "[Obrenta]\r\nVersion=0x0200\r\n");
  EXPECT_EQ(Frame().OpenProject(project.folder + "bad.kprj"), ProjectOpening::kNotLoaded);
  EXPECT_EQ(Frame().GetProject(), opened);
  EXPECT_EQ(Frame().OpenProject(""), ProjectOpening::kNotLoaded);
  EXPECT_EQ(wxGetApp().RecentProjects().GetHistoryFile(0), project.projectPath);
}

TEST_F(FrameTest, RecentProjectOpensAndAFailingEntryLeavesTheList) {
  ScratchProject project("int main(void) { return 0; }\n");
  wxFileHistory& recent = wxGetApp().RecentProjects();
  wxGetApp().AddToRecentProjectList(project.projectPath);
  wxGetApp().AddToRecentProjectList(project.folder + "gone.kprj");
  size_t count = recent.GetCount();
  SendCommand(ID_RECENT_PROJECT_FIRST);  // the missing project, at the top
  EXPECT_EQ(recent.GetCount(), count - 1);
  EXPECT_EQ(Frame().GetProject(), nullptr);
  SendCommand(ID_RECENT_PROJECT_FIRST);
  ASSERT_NE(Frame().GetProject(), nullptr);
  EXPECT_EQ(Frame().GetProject()->PathName(), project.projectPath);
}

// Cancel to "Save old project?" keeps the open project, and a recent entry
// that asked it keeps its place in the list: its file was never tried.
TEST_F(FrameTest, CancelOnSaveOldProjectKeepsTheOpenProjectAndTheRecentEntry) {
  ScratchProject first("int main(void) { return 0; }\n");
  ScratchProject second("int main(void) { return 0; }\n");
  ASSERT_EQ(Frame().OpenProject(first.projectPath), ProjectOpening::kOpened);
  Frame().GetProject()->AddFile(first.folder + "extra.h");  // modifies the project
  ASSERT_TRUE(Frame().GetProject()->IsModified());
  Answers answers(wxCANCEL);
  EXPECT_EQ(Frame().OpenProject(second.projectPath), ProjectOpening::kStopped);
  EXPECT_EQ(answers.told, std::vector<std::string>{"Save old project?"});
  EXPECT_EQ(Frame().GetProject()->PathName(), first.projectPath);

  wxFileHistory& recent = wxGetApp().RecentProjects();
  wxGetApp().AddToRecentProjectList(second.projectPath);
  size_t count = recent.GetCount();
  SendCommand(ID_RECENT_PROJECT_FIRST);
  EXPECT_EQ(answers.told.size(), 2u);
  EXPECT_EQ(Frame().GetProject()->PathName(), first.projectPath);
  EXPECT_EQ(recent.GetCount(), count);
  EXPECT_EQ(PathFromWx(recent.GetHistoryFile(0)), second.projectPath);
}

TEST_F(FrameTest, BuildAllRunsTheDriverAndReportsSuccess) {
  ScratchProject project("int main(void)\n{\n    return 0;\n}\n");
  ASSERT_NO_FATAL_FAILURE(OpenAndStart(project, ID_BUILD_ALL, kToolBuild));
  EXPECT_TRUE(IsEnabled(WxId(ID_GO)));
  ASSERT_NO_FATAL_FAILURE(ExpectRunToEnd("Build", "successful"));
  EXPECT_TRUE(FileExists(project.folder + "demo.bin"));
  EXPECT_TRUE(FileExists(project.folder + "demo.rsp"));
  EXPECT_TRUE(IsEnabled(WxId(ID_BUILD_ALL)));
}

// A project made on Windows (CR LF, a decimal version, "\\" between folders)
// opens with the files where they are and builds with the real driver.
TEST_F(FrameTest, WindowsProjectFileOpensAndBuilds) {
  std::string folder = MakeScratchFolder();
  std::filesystem::create_directories(folder + "app/src");
  std::filesystem::create_directories(folder + "lib");
  WriteTextFile(folder + "app/main.c",
                "int util(void);\nint b(void);\nint main(void)\n{\n    return util() + b();\n}\n");
  WriteTextFile(folder + "app/src/util.c", "int util(void)\n{\n    return 1;\n}\n");
  WriteTextFile(folder + "lib/b.c", "int b(void)\n{\n    return 2;\n}\n");
  WriteTextFile(folder + "app/win.kprj",
                "[Obrenta]\r\nVersion=256\r\n[Source Files]\r\nFile0=main.c\r\n"
                "File1=src\\util.c\r\nFile2=..\\lib\\b.c\r\n");
  OpenAndSettle(folder + "app/win.kprj");
  const auto& files = Frame().GetProject()->Sources().files;
  EXPECT_EQ(std::vector<std::string>(files.begin(), files.end()),
            (std::vector<std::string>{folder + "app/main.c", folder + "app/src/util.c",
                                      folder + "lib/b.c"}));
  BuildAndWait();
  EXPECT_TRUE(OutputHas("-- Build successful --"));
  EXPECT_TRUE(FileExists(folder + "app/win.bin"));
}

TEST_F(FrameTest, DownloadRunsTheLoaderAndReportsItsEnd) {
  ScratchProject project("int main(void) { return 0; }\n");
  ASSERT_NO_FATAL_FAILURE(OpenAndStart(project, ID_DOWNLOAD, kToolDownload));
  // No image was built and no module is attached: the loader fails.
  ASSERT_NO_FATAL_FAILURE(ExpectRunToEnd("Download", "failed"));
  EXPECT_TRUE(IsEnabled(WxId(ID_DOWNLOAD)));
}

TEST_F(FrameTest, OpenDocumentsAreReopenedFromTheWorkspace) {
  ScratchProject project("int main(void) { return 0; }\n");
  ASSERT_NE(Frame().OpenDocument(project.sourcePath), nullptr);
  Frame().SaveMDIState();
  SendCommand(WxId(ID_WINDOW_CLOSE_ALL));
  Pump();
  ASSERT_EQ(Frame().GetDocumentManager()->GetDocuments().GetCount(), 0u);
  Frame().LoadMDIState();
  EXPECT_NE(Frame().GetDocumentManager()->FindDocumentByPath(project.sourcePath), nullptr);
}

// An untitled document is not kept to reopen (the next start would look for
// a file "unnamed1"): only documents that have a file are, in the list and
// in the tab groups.
TEST_F(FrameTest, UntitledDocumentIsNotKeptToReopen) {
  ScratchProject project("int main(void) { return 0; }\n");
  ASSERT_NE(wxGetApp().NewSourceDocument(), nullptr);
  ASSERT_NE(Frame().OpenDocument(project.sourcePath), nullptr);
  ASSERT_NE(wxGetApp().NewSourceDocument(), nullptr);
  Frame().SaveMDIState();
  EXPECT_EQ(LoadOpenDocuments(Frame().GetSettings()), std::vector<std::string>{project.sourcePath});
  for (const TabGroup& group : LoadTabGroups(Frame().GetSettings()))
    EXPECT_EQ(group.documents, std::vector<std::string>{project.sourcePath});
}

// Project > Add File refuses a file whose name the project file cannot hold,
// and says why in a box; the other chosen files are added.
TEST_F(FrameTest, AddFileRefusesANameTheProjectFileCannotHold) {
  ScratchProject project("int main(void) { return 0; }\n");
  OpenAndSettle(project.projectPath);
  const std::string folder = MakeScratchFolder();
  const std::string odd = folder + "line\nbreak.c", fine = folder + "fine.c";
  WriteTextFile(odd, "");
  WriteTextFile(fine, "");
  wxGetApp().m_fileDialogHook = [&](const wxString&, long) {
    return std::vector<std::string>{odd, fine};
  };
  Answers answers(wxOK);
  const std::vector<std::string>& told = answers.told;
  SendCommand(WxId(ID_PROJECT_ADD_FILE));
  Pump();
  wxGetApp().m_fileDialogHook = nullptr;
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("break.c\" cannot be added to the project: its name holds a line break"),
            std::string::npos)
      << told[0];
  EXPECT_FALSE(Frame().GetProject()->ContainsFile(odd));
  EXPECT_TRUE(Frame().GetProject()->ContainsFile(fine));
}

TEST_F(FrameTest, BuildOfAProjectWithoutSourcesStartsNothing) {
  std::string folder = MakeScratchFolder();
  WriteTextFile(folder + "empty.kprj", "[Obrenta]\r\nVersion=0x0100\r\n");
  OpenAndSettle(folder + "empty.kprj");
  SendCommand(WxId(ID_BUILD_ALL));
  Pump(200);
  EXPECT_EQ(Frame().Output().Lines(), std::vector<std::string>{"-- Nothing to build! --"});
}

TEST_F(FrameTest, DoubleClickOnADiagnosticOpensTheEditorAtItsPlace) {
  ScratchProject project("int main(void)\n{\n    return missing;\n}\n");
  OpenAndSettle(project.projectPath);
  BuildAndWait();
  ASSERT_TRUE(OutputHas("-- Build failed --"));
  // The driver names the file relative to the project folder.
  const std::vector<std::string> lines = Frame().Output().Lines();
  int diagnostic = -1;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("\"main.c\":3:", 0) == 0) diagnostic = static_cast<int>(i);
  ASSERT_GE(diagnostic, 0) << "no diagnostic of main.c in the output";
  wxStyledTextCtrl* output = Frame().Output().GetCtrl();
  Frame().Output().GoToErrorLine(output->PositionFromLine(diagnostic) + 2);
  Pump();

  wxDocument* document = Frame().GetDocumentManager()->FindDocumentByPath(project.sourcePath);
  ASSERT_NE(document, nullptr);
  auto* view = wxDynamicCast(document->GetFirstView(), CSourceEditorView);
  ASSERT_NE(view, nullptr);
  wxStyledTextCtrl* editor = view->GetCtrl();
  int caret = editor->GetCurrentPos();
  EXPECT_EQ(editor->LineFromPosition(caret), 2);
  EXPECT_EQ(editor->GetColumn(caret), 11);  // column 12 of the diagnostic
  // The clicked line is selected in the Output pane.
  EXPECT_EQ(output->GetSelectedText(), wxString(lines[diagnostic]));
}

TEST_F(FrameTest, LinesThatNameNoExistingFileOpenNothing) {
  COutputViewBar& output = Frame().Output();
  for (const char* line :
       {"-- Build failed --", "\"nowhere.c\":3:1: error", "\"main.c\" 3:1: error", "ab"})
    output.AppendLine(line);
  for (int i = 0; i < 4; ++i) output.GoToErrorLine(output.GetCtrl()->PositionFromLine(i));
  Pump();
  EXPECT_EQ(Frame().GetDocumentManager()->GetDocuments().GetCount(), 0u);
}

// Close All Documents asks whether to save each modified document. A Cancel
// keeps every document open with its changes, also one answered No before
// it in the same round; No drops the changes only when the round is through.
TEST_F(FrameTest, CloseAllDocumentsDropsChangesOnlyWhenTheRoundIsThrough) {
  ScratchProject project("int main(void) { return 0; }\n");
  WriteTextFile(project.folder + "other.c", "int other;\n");
  wxDocument* other = Frame().OpenDocument(project.folder + "other.c");
  wxDocument* document = Frame().OpenDocument(project.sourcePath);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(document, nullptr);
  wxAuiMDIClientWindow* tabs = Frame().GetClientWindow();
  EXPECT_EQ(tabs->GetPageToolTip(tabs->GetSelection()), project.sourcePath);  // the tab's tooltip
  for (wxDocument* edited : {other, document})
    wxDynamicCast(edited->GetFirstView(), CSourceEditorView)->GetCtrl()->AppendText("int x;");
  EXPECT_TRUE(IsEnabled(WxId(ID_WINDOW_CLOSE_ALL)));
  Answers answers{wxNO, wxCANCEL};
  SendCommand(WxId(ID_WINDOW_CLOSE_ALL));
  Pump();
  EXPECT_EQ(answers.told, (std::vector<std::string>{"Do you want to save changes to other.c?",
                                                    "Do you want to save changes to main.c?"}));
  EXPECT_EQ(Frame().GetDocumentManager()->GetDocuments().GetCount(), 2u);
  EXPECT_TRUE(other->IsModified());
  EXPECT_TRUE(document->IsModified());
  // No to both: all close, and no file was written.
  answers.queue = {wxNO, wxNO};
  SendCommand(WxId(ID_WINDOW_CLOSE_ALL));
  Pump();
  EXPECT_EQ(Frame().GetDocumentManager()->GetDocuments().GetCount(), 0u);
  EXPECT_EQ(FileBytes(project.folder + "other.c"), "int other;\n");
  EXPECT_EQ(FileBytes(project.sourcePath), "int main(void) { return 0; }\n");
}

TEST_F(FrameTest, OpeningAProjectFileAsADocumentOpensTheProject) {
  ScratchProject project("int main(void) { return 0; }\n");
  EXPECT_EQ(wxGetApp().OpenDocumentFile(project.projectPath), nullptr);
  ASSERT_NE(Frame().GetProject(), nullptr);
  EXPECT_EQ(Frame().GetProject()->PathName(), project.projectPath);
  EXPECT_EQ(Frame().GetDocumentManager()->GetDocuments().GetCount(), 0u);
}

TEST_F(FrameTest, RemoveFileOutsideTheExplorerActsOnTheActiveDocument) {
  EXPECT_FALSE(IsEnabled(WxId(ID_PROJECT_REMOVE_FILE)));  // no document, focus not in the Explorer
  ScratchProject project("int main(void) { return 0; }\n");
  OpenAndSettle(project.projectPath);
  wxDocument* document = Frame().OpenDocument(project.sourcePath);
  ASSERT_NE(document, nullptr);
  wxDynamicCast(document->GetFirstView(), CSourceEditorView)->GetCtrl()->SetFocus();
  Pump();
  ASSERT_FALSE(Frame().IsFocusInPane(&Frame().ProjectExplorer()));
  EXPECT_TRUE(IsEnabled(WxId(ID_PROJECT_REMOVE_FILE)));
  SendCommand(WxId(ID_PROJECT_REMOVE_FILE));
  Pump();
  EXPECT_FALSE(Frame().GetProject()->ContainsFile(project.sourcePath));
}

TEST_F(FrameTest, CutInTheFindComboActsOnItsText) {
  wxComboBox* find = Frame().FindCombo();
  find->SetValue("needle");
  find->SetFocus();
  ASSERT_TRUE(PumpUntil(
      [find] {
        return wxWindow::FindFocus() &&
               (wxWindow::FindFocus() == find || wxWindow::FindFocus()->GetParent() == find);
      },
      3000));
  find->SelectAll();
  SendCommand(ID_EDIT_CUT);
  EXPECT_EQ(find->GetValue(), "");
}

// --- start-up pieces, dialogs ----------------------------------------------------

TEST(ShellCommandTest, SwitchesAndFiles) {
  struct Case {
    std::vector<std::string> args;
    ShellCommand::Kind kind;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {{}, ShellCommand::Nothing, {}},
      {{"/Register"}, ShellCommand::Register, {}},
      {{"-regserver"}, ShellCommand::Register, {}},
      {{"-Unregister"}, ShellCommand::Unregister, {}},
      {{"/UNREGSERVER"}, ShellCommand::Unregister, {}},
      {{"/home/u/demo.kprj"}, ShellCommand::FileOpen, {"/home/u/demo.kprj"}},
      // Relative names are taken from the current folder, so the recent
      // lists keep full paths.
      {{"Obrenta SoundPlayer.kprj", "../b/main.c"}, ShellCommand::FileOpen,
       {"/home/u/p/Obrenta SoundPlayer.kprj", "/home/u/b/main.c"}},
  };
  for (const Case& c : cases) {
    ShellCommand command = ParseShellCommand(c.args, "/home/u/p");
    EXPECT_EQ(command.kind, c.kind) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(command.files, c.files);
  }
}

// The registration switches end the program at once with exit code 0.
TEST(ProgramTest, RegistrationSwitchEndsWithoutAWindow) {
  std::string program = std::string(PELMORA_BINARY_DIR) + "/IDE/Obrenta";
  for (const char* option : {"-Register", "/Unregserver"}) {
    char* argv[] = {program.data(), const_cast<char*>(option), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << option;
  }
}

TEST(SettingsTest, VersionChangeResetsTheWorkspace) {
  std::string folder = MakeScratchFolder();
  CWxSettings settings(folder + "t.conf");
  settings.SetString("Settings", "Layout", "x");
  settings.SetString("Target", "ComPort", "ttyUSB0");
  EXPECT_EQ(settings.GetInt("Setup", "Version", 0), 0);
  SetupVersionCheck check = CheckSetupVersion(settings, 0x01000001, false);
  EXPECT_TRUE(check.resetWorkspace);
  if (check.resetWorkspace) settings.DeleteSection("Settings");
  EXPECT_EQ(settings.GetString("Settings", "Layout", "none"), "none");
  EXPECT_EQ(settings.GetString("Target", "ComPort", ""), "ttyUSB0");
  EXPECT_EQ(settings.GetInt("Setup", "Version", 0), 0x01000001);
}

// Changes stay in memory until Flush (or the end) writes them all at once;
// a Flush with nothing changed writes nothing. The folders made for the file
// are the user's alone.
TEST(SettingsTest, ChangesAreWrittenTogetherWhereTheBurstEnds) {
  std::string folder = MakeScratchFolder() + "new/sub/";
  std::string path = folder + "t.conf";
  auto inode = [&path] {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
  };
  {
    CWxSettings settings(path);
    settings.SetString("Target", "ComPort", "ttyUSB0");
    settings.SetInt("Setup", "Version", 7);
    EXPECT_FALSE(FileExists(path));
    ASSERT_TRUE(settings.Flush());
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    ino_t written = inode();
    ASSERT_NE(written, 0u);
    ASSERT_TRUE(settings.Flush());
    EXPECT_EQ(inode(), written);  // not written again
    settings.SetString("Target", "ComPort", "ttyUSB1");
    EXPECT_EQ(inode(), written);
  }
  CWxSettings again(path);
  EXPECT_EQ(again.GetString("Target", "ComPort", ""), "ttyUSB1");  // written at the end
  EXPECT_EQ(again.GetInt("Setup", "Version", 0), 7);

  // Settings only read are not written back, even where the file's layout
  // differs from the store's.
  std::string handWritten = "[Target]\n  ComPort = ttyUSB2\n";
  WriteTextFile(path, handWritten);
  { EXPECT_EQ(CWxSettings(path).GetString("Target", "ComPort", ""), "ttyUSB2"); }
  std::string text;
  ASSERT_TRUE(pelmora::ReadFileWhole(path, text));
  EXPECT_EQ(text, handWritten);
}

// The toolkit's version as the dialogs show it.
std::string ToolkitVersion() {
  return FormatVersion((OBRENTA_VERSION_MAJOR << 16) | OBRENTA_VERSION_MINOR,
                       (OBRENTA_VERSION_BUILD << 16) | OBRENTA_VERSION_REVISION);
}

TEST(DialogsTest, AboutShowsTheProgramVersion) {
  CAboutDlg about(&Frame());
  EXPECT_EQ(about.m_wndVersion->GetLabel(), "Pelmora IDE - v" + ToolkitVersion());
  CFileVersionInfo program;
  ASSERT_TRUE(program.Create(PELMORA_BINARY_DIR "/IDE/Obrenta"));
  EXPECT_EQ(program.GetFileDescription(), "Pelmora IDE");
  EXPECT_EQ(program.FormatFileVersion(), ToolkitVersion());
  // The version check packs the product version of the same record.
  EXPECT_EQ(PackedProgramVersion(), PackVersion(OBRENTA_VERSION_MAJOR, OBRENTA_VERSION_MINOR,
                                                OBRENTA_VERSION_BUILD, OBRENTA_VERSION_REVISION));
  EXPECT_EQ(FormatVersion(0x00020003, 0x00040005), "2.3.4 (5)");
}

TEST(DialogsTest, KeyboardMapNamesEveryAccelerator) {
  std::vector<KeyboardMapRow> rows = KeyboardMapRows(Frame().Accelerators(), Frame().GetMenuBar());
  ASSERT_EQ(rows.size(), Frame().Accelerators().size());
  auto has = [&rows](const std::string& command, const std::string& keys) {
    for (const KeyboardMapRow& row : rows)
      if (row.command == command && row.keys == keys) return true;
    return false;
  };
  EXPECT_TRUE(has("Build All", "F7"));
  EXPECT_TRUE(has("Download", "Shift+F5"));
  EXPECT_TRUE(has("32775", "F5"));  // Go has no menu item
  EXPECT_TRUE(has("32797", "F2"));  // reaches no handler
}

TEST(DialogsTest, AboutShowsTheProductPicture) {
  CAboutDlg about(&Frame());
  ASSERT_NE(about.m_wndPicture, nullptr);
  wxImage image = about.m_wndPicture->GetBitmap().ConvertToImage();
  ASSERT_EQ(image.GetSize(), wxSize(48, 48));
  // The module's blue in the picture's field, not a stock icon.
  EXPECT_EQ(wxColour(image.GetRed(4, 24), image.GetGreen(4, 24), image.GetBlue(4, 24)),
            wxColour(0x1F, 0x5C, 0x8A));
}

TEST(DialogsTest, ToolchainInfoListsTheToolchainProgramsWithTheirVersions) {
  CToolchainInfoDlg info(&Frame());
  bool keelo = false;
  for (int row = 0; row < info.m_wndList->GetItemCount(); ++row) {
    if (info.m_wndList->GetItemText(row, 2).EndsWith("/Keelo")) {
      keelo = true;
      EXPECT_EQ(info.m_wndList->GetItemText(row, 0), "Pelmora toolchain driver");
    }
    EXPECT_EQ(info.m_wndList->GetItemText(row, 1), ToolkitVersion());
  }
  EXPECT_TRUE(keelo);
}

TEST(DialogsTest, ExampleListAndPurpose) {
  std::string folder = MakeScratchFolder();
  ::mkdir((folder + "Demo.old").c_str(), 0755);
  WriteTextFile(folder + "Demo.old/Demo.c",
                "int x;\n// Purpose: plays a tone  \n// Purpose: second\n");
  WriteTextFile(folder + "notes.txt", "not a folder");
  std::vector<ExampleProject> examples = ListExampleProjects(folder);
  ASSERT_EQ(examples.size(), 1u);
  EXPECT_EQ(examples[0].name, "Demo");
  EXPECT_EQ(examples[0].projectPath, folder + "Demo.old/Demo.kprj");
  EXPECT_EQ(ReadExamplePurpose(folder + "Demo.old/Demo.c"), "plays a tone");
  WriteTextFile(folder + "lower.c", "// purpose: hidden\n");
  EXPECT_EQ(ReadExamplePurpose(folder + "lower.c"), "");
  EXPECT_EQ(ReadExamplePurpose(folder + "missing.c"), "");
}

// The Welcome dialog lists the examples installed with the toolkit and shows
// the purpose of the selected one; Open hands back its project.
TEST(DialogsTest, WelcomeListsTheInstalledExamples) {
  CWelcomeDlg welcome(&Frame());
  std::vector<std::string> names;
  long hello = -1;
  for (long item = 0; item < welcome.m_wndList->GetItemCount(); ++item) {
    names.push_back(welcome.m_wndList->GetItemText(item).utf8_string());
    if (names.back() == "HelloLeds") hello = item;
  }
  EXPECT_GE(names.size(), 5u);
  ASSERT_GE(hello, 0);
  wxString purpose;
  welcome.CallAfter([&] {
    welcome.m_wndList->SetItemState(hello, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                    wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    purpose = welcome.m_wndPurpose->GetValue();
    wxCommandEvent open(wxEVT_BUTTON, wxID_OK);
    welcome.ProcessWindowEvent(open);
  });
  EXPECT_EQ(welcome.ShowModal(), wxID_OK);
  EXPECT_EQ(purpose,
            "Says hello on the serial line and lights the module's four LEDs one after another.");
  EXPECT_EQ(welcome.m_strProjectPath,
            PELMORA_BINARY_DIR "/Pelmora Examples/HelloLeds/HelloLeds.kprj");
}

// The search path holds only a folder of its own for the life of the object.
class ScratchSearchPath {
 public:
  ScratchSearchPath() : m_folder(MakeScratchFolder()) {
    const char* path = std::getenv("PATH");
    m_saved = path ? path : "";
    ::setenv("PATH", m_folder.c_str(), 1);
  }
  ~ScratchSearchPath() { ::setenv("PATH", m_saved.c_str(), 1); }
  // A stand-in terminal program there that runs what follows its run option.
  void AddTerminal(const std::string& name) {
    WriteTextFile(m_folder + name, "#!/bin/sh\nshift\nexec \"$@\"\n");
    ::chmod((m_folder + name).c_str(), 0755);
  }
  const std::string& Folder() const { return m_folder; }

 private:
  std::string m_folder;
  std::string m_saved;
};

// A launched program is reaped when it ends; at the program's end the wait for
// one still running stops (its thread is joined) and the program goes on.
TEST(ToolLaunchTest, LaunchedProgramsAreReapedAndTheirWaitsStopAtTheEnd) {
  std::string folder = MakeScratchFolder();
  {
    ScratchSearchPath path;
    path.AddTerminal("xterm");  // runs the program in place of a window
    ASSERT_EQ(LaunchInTerminalWindow({{"/bin/sh", "-c", "echo $$ > quick"}, folder}), "");
    ASSERT_EQ(
        LaunchInTerminalWindow({{"/bin/sh", "-c", "echo $$ > slow; exec /bin/sleep 30"}, folder}),
        "");
  }

  pid_t quick = pelmora::test::PidWrittenTo(folder + "quick");
  ASSERT_GT(quick, 0);
  std::string entry = "/proc/" + std::to_string(quick);
  EXPECT_TRUE(PumpUntil([&] { return !FileExists(entry); }));  // reaped, not left a zombie

  pid_t slow = pelmora::test::PidWrittenTo(folder + "slow");
  ASSERT_GT(slow, 0);
  CToolRun::StopAll();
  EXPECT_EQ(::kill(slow, 0), 0);  // still running and still ours to reap
  ::kill(slow, SIGKILL);
  int status = 0;
  EXPECT_EQ(::waitpid(slow, &status, 0), slow);
}

// Go without any terminal program says so and starts nothing.
TEST_F(FrameTest, GoWithoutATerminalProgramSaysSo) {
  ScratchProject project("int main(void) { return 0; }\n");
  ASSERT_EQ(Frame().OpenProject(project.projectPath), ProjectOpening::kOpened);
  ScratchSearchPath path;
  Answers answers(wxOK);
  SendCommand(WxId(ID_GO));
  EXPECT_EQ(answers.told, std::vector<std::string>{NoTerminalMessage()});
}

}  // namespace
}  // namespace obrenta::testing
