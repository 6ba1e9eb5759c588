// The project file in the frame: a save that fails says why and stops what
// waited for it (Project > Close, the program's end); a file that does not
// open as a project says why, a pipe at once; entries a load left out are
// named, and saving over that file asks first; an entry whose file is gone
// says so when it is opened from the Project Explorer.
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "ide/app/project_explorer_bar.h"
#include "ide/core/project_paths.h"
#include "ide/app/tests/window_test_support.h"
#include "test_support/child_process.h"
#include "test_support/full_file_system.h"

namespace obrenta::testing {
namespace {

const char kProject[] = "[Obrenta]\r\nVersion=0x0100\r\n[Source Files]\r\nFile0=main.c\r\n";

// The project file on a full disk: Project > Save says why, the file keeps
// its bytes; Yes to "Save current project?" at Close and at the program's
// end keeps the project open (and the program running) when the save fails.
TEST(ProjectFileTest, FailedSaveSaysWhyAndStopsWhatWaited) {
  CloseProjectAndDocuments();
  std::string folder = MakeScratchFolder();
  pelmora::test::FullFileSystem disk(folder + "disk", "demo.kprj", kProject);
  if (disk.Path().empty()) GTEST_SKIP() << "needs a file system of its own (root)";
  std::string path = disk.Path() + "/demo.kprj";
  Answers answers(wxYES);
  ASSERT_EQ(Frame().OpenProject(path), ProjectOpening::kOpened);
  Frame().GetProject()->AddFile(folder + "extra.c");
  ASSERT_TRUE(Frame().GetProject()->IsModified());

  SendCommand(WxId(ID_PROJECT_SAVE));
  const std::string why =
      "The project cannot be saved as \"" + path + "\": No space left on device.";
  EXPECT_EQ(answers.Count(why), 1u);
  EXPECT_EQ(pelmora::test::ReadWholeFile(path), kProject);

  EXPECT_FALSE(Frame().CloseProject());
  ASSERT_NE(Frame().GetProject(), nullptr);
  EXPECT_EQ(answers.Count("Save current project?"), 1u);
  EXPECT_EQ(answers.Count(why), 2u);

  EXPECT_FALSE(RestartFrame(false));
  ASSERT_NE(Frame().GetProject(), nullptr);
  EXPECT_EQ(answers.Count(why), 3u);
  EXPECT_EQ(pelmora::test::ReadWholeFile(path), kProject);

  // No at the end drops the change; the program ends.
  answers.answer = wxNO;
  EXPECT_TRUE(RestartFrame(false));
  EXPECT_EQ(pelmora::test::ReadWholeFile(path), kProject);
  CloseProjectAndDocuments();
}

// What does not open as a project says why, and the open project stays; a
// pipe is refused without waiting for a writer.
TEST(ProjectFileTest, FilesThatDoNotOpenSayWhy) {
  CloseProjectAndDocuments();
  std::string folder = MakeScratchFolder();
  WriteTextFile(folder + "open.kprj", kProject);
  WriteTextFile(folder + "garbage.kprj",
                "\x7f"
                "ELF binary garbage\n");
  WriteTextFile(folder + "later.kprj", "[Obrenta]\r\nVersion=0x0200\r\n");
  ASSERT_EQ(mkfifo((folder + "pipe.kprj").c_str(), 0600), 0);
  ASSERT_EQ(Frame().OpenProject(folder + "open.kprj"), ProjectOpening::kOpened);
  Answers answers(wxOK);
  struct Case {
    const char* name;
    std::string why;
  } const cases[] = {
      {"garbage.kprj",
       "\"" + folder + "garbage.kprj\" is not a project file: it has no [Obrenta] Version."},
      {"later.kprj",
       "The project \"" + folder +
           "later.kprj\" has the version 0x0200, which this IDE cannot read (it reads 0x0100)."},
      {"pipe.kprj",
       "The project \"" + folder + "pipe.kprj\" cannot be opened: it is not a regular file."},
      {"gone.kprj",
       "The project \"" + folder + "gone.kprj\" cannot be opened: No such file or directory."},
  };
  for (const Case& c : cases) {
    answers.told.clear();
    EXPECT_EQ(Frame().OpenProject(folder + c.name), ProjectOpening::kNotLoaded) << c.name;
    EXPECT_EQ(answers.told, std::vector<std::string>{c.why});
    ASSERT_NE(Frame().GetProject(), nullptr);
    EXPECT_EQ(Frame().GetProject()->PathName(), folder + "open.kprj");
  }
  // The same project by another path is the open one.
  std::filesystem::create_directory_symlink(folder, folder + "link");
  answers.told.clear();
  EXPECT_EQ(Frame().OpenProject(folder + "link/open.kprj"), ProjectOpening::kOpened);
  EXPECT_EQ(Frame().OpenProject(folder + "./open.kprj"), ProjectOpening::kOpened);
  EXPECT_EQ(Frame().GetProject()->PathName(), folder + "open.kprj");
  EXPECT_TRUE(answers.told.empty());
  CloseProjectAndDocuments();
}

// Entries a load left out are named when the project opens; saving over its
// file asks first, and No keeps the file as it was.
TEST(ProjectFileTest, EntriesLeftOutAreToldAndASaveOverThemAsks) {
  CloseProjectAndDocuments();
  std::string folder = MakeScratchFolder();
  const std::string text =
      "[Obrenta]\r\nVersion=0x0100\r\n[Source "
      "Files]\r\nFile0=a.c\r\nFile0=twice.c\r\nFile2=c.c\r\n";
  WriteTextFile(folder + "gap.kprj", text);
  Answers answers(wxNO);
  ASSERT_EQ(Frame().OpenProject(folder + "gap.kprj"), ProjectOpening::kOpened);
  ASSERT_EQ(answers.told.size(), 1u);
  EXPECT_NE(answers.told[0].find("[Source Files] File0=twice.c\n[Source Files] File2=c.c"),
            std::string::npos)
      << answers.told[0];
  SendCommand(WxId(ID_PROJECT_SAVE));
  ASSERT_EQ(answers.told.size(), 2u);
  EXPECT_NE(answers.told[1].find("holds 2 entries that were not opened"), std::string::npos)
      << answers.told[1];
  EXPECT_EQ(pelmora::test::ReadWholeFile(folder + "gap.kprj"), text);
  answers.answer = wxYES;
  SendCommand(WxId(ID_PROJECT_SAVE));
  EXPECT_EQ(pelmora::test::ReadWholeFile(folder + "gap.kprj"),
            "[Obrenta]\r\nVersion=0x0100\r\n[Source Files]\r\nFile0=a.c\r\n");
  CloseProjectAndDocuments();
}

// Opening an entry whose file is gone, as a double click does, says so.
TEST(ProjectFileTest, OpeningAnEntryWhoseFileIsGoneSaysSo) {
  CloseProjectAndDocuments();
  std::string folder = MakeScratchFolder();
  WriteTextFile(folder + "p.kprj", kProject);
  ASSERT_EQ(Frame().OpenProject(folder + "p.kprj"), ProjectOpening::kOpened);
  CFileViewBar& explorer = Frame().ProjectExplorer();
  wxTreeCtrl& tree = explorer.Tree();
  wxTreeItemIdValue cookie;
  wxTreeItemId sources = tree.GetFirstChild(tree.GetRootItem(), cookie);
  wxTreeItemId main = tree.GetFirstChild(sources, cookie);
  ASSERT_TRUE(main.IsOk());
  Answers answers(wxOK);
  wxTreeEvent activated(wxEVT_TREE_ITEM_ACTIVATED, &tree, main);
  tree.GetEventHandler()->ProcessEvent(activated);
  EXPECT_EQ(answers.told, std::vector<std::string>{"The file\n" + folder +
                                                   "main.c\nof the project does not exist."});
  EXPECT_EQ(wxGetApp().DocManager()->GetDocuments().GetCount(), 0u);
  CloseProjectAndDocuments();
}

// Answers every file dialog with one path.
struct ChosenPath {
  explicit ChosenPath(const std::string& path) {
    saved = wxGetApp().m_fileDialogHook;
    wxGetApp().m_fileDialogHook = [path](const wxString&, long) {
      return std::vector<std::string>{path};
    };
  }
  ~ChosenPath() { wxGetApp().m_fileDialogHook = saved; }
  std::function<std::vector<std::string>(const wxString&, long)> saved;
};

// Save As: a name without an extension in a folder with a dot gets ".kprj";
// into a folder reached through a link, the entries name the files the
// system finds from there.
TEST(ProjectFileTest, SaveAsAddsTheExtensionAndWritesEntriesThatNameTheFiles) {
  CloseProjectAndDocuments();
  const std::string folder = std::filesystem::canonical(MakeScratchFolder()).string() + "/";
  for (const char* made : {"real/app", "real/lib", "work/lib", "work/proj.v2"})
    std::filesystem::create_directories(folder + made);
  WriteTextFile(folder + "real/app/main.c", "");
  WriteTextFile(folder + "real/lib/b.c", "");
  WriteTextFile(folder + "work/lib/b.c", "");  // what "link/../lib/b.c" seems to name
  std::filesystem::create_directory_symlink(folder + "real/app", folder + "work/link");
  WriteTextFile(folder + "real/app/p.kprj", kProject);
  ASSERT_EQ(Frame().OpenProject(folder + "real/app/p.kprj"), ProjectOpening::kOpened);
  Frame().GetProject()->AddFile(folder + "work/lib/b.c");
  {
    ChosenPath chosen(folder + "work/proj.v2/Foo");
    SendCommand(WxId(ID_PROJECT_SAVE_AS));
  }
  EXPECT_EQ(Frame().GetProject()->PathName(), folder + "work/proj.v2/Foo.kprj");
  EXPECT_TRUE(std::filesystem::exists(folder + "work/proj.v2/Foo.kprj"));
  {
    ChosenPath chosen(folder + "work/link/q.kprj");
    SendCommand(WxId(ID_PROJECT_SAVE_AS));
  }
  CPelmoraProject saved(TheProjectHost());
  ASSERT_TRUE(saved.Load(folder + "work/link/q.kprj"));
  std::vector<std::string> files(saved.Sources().files.begin(), saved.Sources().files.end());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_TRUE(std::filesystem::equivalent(files[0], folder + "real/app/main.c")) << files[0];
  EXPECT_TRUE(std::filesystem::equivalent(files[1], folder + "work/lib/b.c")) << files[1];
  CloseProjectAndDocuments();
}

// A new project saved inside its own temporary folder, named through a link
// to the temporary folder or with "./" in it, keeps that folder when it closes.
TEST(ProjectFileTest, NewProjectSavedInItsOwnFolderByAnotherPathKeepsIt) {
  const std::string temp = TemporaryFolder();
  const std::string link = MakeScratchFolder() + "temp-link/";
  std::filesystem::create_directory_symlink(temp, WithoutTrailingSlash(link));
  for (const std::string& spelling : {link, temp + "./"}) {
    CloseProjectAndDocuments();
    Frame().NewProject();
    const std::string own = Frame().GetProject()->Folder();
    ASSERT_EQ(own.substr(0, temp.size()), temp);
    const std::string saved = spelling + own.substr(temp.size()) + "kept.kprj";
    {
      ChosenPath chosen(saved);
      SendCommand(WxId(ID_PROJECT_SAVE));
    }
    ASSERT_EQ(Frame().GetProject()->PathName(), saved);
    ASSERT_TRUE(Frame().CloseProject());
    EXPECT_EQ(pelmora::test::ReadWholeFile(own + "kept.kprj"), "[Obrenta]\r\nVersion=0x0100\r\n")
        << saved;
    // The dependency list the project started still writes into its folder.
    ASSERT_TRUE(WaitForToolRunsToEnd());
    std::filesystem::remove_all(own);
  }
}

}  // namespace
}  // namespace obrenta::testing
