#include "ide/core/project.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "ide/core/project_paths.h"

#include "test_support.h"

namespace obrenta {
namespace {

using testing::RecordingHost;
using testing::RecordingTree;
using testing::TempFolder;

std::vector<std::string> Files(const CPelmoraProject::FileGroup& group) {
  return {group.files.begin(), group.files.end()};
}

// Every file of the project, group after group.
std::vector<std::string> AllFiles(const CPelmoraProject& project) {
  std::vector<std::string> files;
  for (const auto* group : {&project.Sources(), &project.Headers(), &project.Resources()})
    files.insert(files.end(), group->files.begin(), group->files.end());
  return files;
}

std::string WindowsSeparators(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

class ProjectTest : public ::testing::Test {
 protected:
  RecordingHost host;
  TempFolder dir;
  CPelmoraProject project{host, testing::NoTools()};
};

TEST_F(ProjectTest, NewProjectDefaults) {
  EXPECT_EQ(project.FileName(), "NewProject.kprj");
  EXPECT_EQ(FolderPart(project.Folder().substr(0, project.Folder().size() - 1)), TemporaryFolder());
  EXPECT_EQ(project.PathName(), "");
  EXPECT_FALSE(project.IsModified());
  EXPECT_EQ(project.Sources().nImage, 2);
  EXPECT_EQ(project.Headers().nImage, 3);
  EXPECT_EQ(project.Resources().nImage, 4);
}

TEST_F(ProjectTest, AddFileGoesToTheGroupOfItsExtension) {
  for (const char* file :
       {"/p/main.c", "/p/MAIN.C", "/p/io.h", "/p/snd.MCO", "/p/notes.txt", "/p/Makefile"})
    project.AddFile(file);
  EXPECT_EQ(Files(project.Sources()), (std::vector<std::string>{"/p/main.c", "/p/MAIN.C"}));
  EXPECT_EQ(Files(project.Headers()), (std::vector<std::string>{"/p/io.h"}));
  EXPECT_EQ(Files(project.Resources()), (std::vector<std::string>{"/p/snd.MCO"}));
  EXPECT_TRUE(project.IsModified());
  EXPECT_TRUE(project.ContainsFile("/p/main.c"));
  EXPECT_TRUE(project.ContainsFile("/p/MAIN.C"));
  EXPECT_FALSE(project.ContainsFile("/p/Main.c"));  // exact comparison
  // Every change of the list starts the dependency run (here it cannot start).
  EXPECT_EQ(host.finished.size(), 4u);
  EXPECT_EQ(host.finished[0].first, kToolDependencies);
}

TEST_F(ProjectTest, TxtFileChangesNothing) {
  project.AddFile("/p/readme.txt");
  EXPECT_FALSE(project.IsModified());
  EXPECT_TRUE(host.finished.empty());
}

// A file that the project file cannot hold (Save would leave it out) is
// refused when it is added, with the reason; the project stays as it was.
TEST_F(ProjectTest, FileThatTheProjectFileCannotHoldIsRefused) {
  std::filesystem::create_directories(dir.path + "folder.c");
  const std::string lineBreak = "its name holds a line break, which the project file cannot hold";
  struct Case {
    std::string file;
    std::string why;
  } cases[] = {
      {dir.path + "line\nbreak.c", lineBreak},
      {dir.path + "carriage\r.h", lineBreak},
      {dir.path + "cr\r\nlf.mco", lineBreak},
      {dir.path + "folder.c", "it names a folder"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(project.AddFile(c.file),
              "\"" + c.file + "\" cannot be added to the project: " + c.why + ".");
  EXPECT_TRUE(AllFiles(project).empty());
  EXPECT_FALSE(project.IsModified());
  EXPECT_TRUE(host.finished.empty());
  EXPECT_EQ(project.AddFile(dir.path + "fine.c"), "");
  EXPECT_EQ(project.AddFile(dir.path + "notes\n.txt"), "");  // not a project file: ignored
  EXPECT_EQ(AllFiles(project), std::vector<std::string>{dir.path + "fine.c"});
}

TEST_F(ProjectTest, GroupForFileUsesTheNameOnly) {
  EXPECT_EQ(&project.GetGroupForFile("/a.c/Makefile"), &project.Resources());
  EXPECT_EQ(&project.GetGroupForFile("/x/c"), &project.Sources());  // no dot: the whole name counts
  EXPECT_EQ(&project.GetGroupForFile("/x/y.H"), &project.Headers());
}

TEST_F(ProjectTest, SaveWritesRelativePathsInGroupOrder) {
  project.AddFile(dir.path + "main.c");
  project.AddFile(dir.path + "src/util.c");
  project.AddFile("/elsewhere/lib.h");
  project.AddFile(dir.path + "snd/voice.mco");
  ASSERT_TRUE(project.Save(dir.path + "demo.kprj"));
  EXPECT_EQ(dir.Read("demo.kprj"),
            "[Obrenta]\r\nVersion=0x0100\r\n"
            "[Source Files]\r\nFile0=main.c\r\nFile1=src\\util.c\r\n"
            "[Header Files]\r\nFile0=" +
                WindowsSeparators(MakeRelativePath("/elsewhere/lib.h", dir.path)) +
                "\r\n"
                "[Resource Files]\r\nFile0=snd\\voice.mco\r\n");
  EXPECT_EQ(project.PathName(), dir.path + "demo.kprj");
  EXPECT_EQ(project.Folder(), dir.path);
  EXPECT_EQ(project.FileName(), "demo.kprj");
  EXPECT_FALSE(project.IsModified());
  EXPECT_EQ(host.recent, (std::vector<std::string>{dir.path + "demo.kprj"}));
}

TEST_F(ProjectTest, EmptyGroupHasNoSection) {
  ASSERT_TRUE(project.Save(dir.path + "empty.kprj"));
  EXPECT_EQ(dir.Read("empty.kprj"), "[Obrenta]\r\nVersion=0x0100\r\n");
}

TEST_F(ProjectTest, SaveAndLoadRoundTrip) {
  project.AddFile(dir.path + "main.c");
  project.AddFile("/other/place/x.h");
  project.AddFile(dir.path + "r.mco");
  ASSERT_TRUE(project.Save(dir.path + "p.kprj"));
  CPelmoraProject loaded(host, testing::NoTools());
  ASSERT_TRUE(loaded.Load(dir.path + "p.kprj"));
  EXPECT_EQ(Files(loaded.Sources()), Files(project.Sources()));
  EXPECT_EQ(Files(loaded.Headers()), Files(project.Headers()));
  EXPECT_EQ(Files(loaded.Resources()), Files(project.Resources()));
  EXPECT_FALSE(loaded.IsModified());
  EXPECT_EQ(loaded.PathName(), dir.path + "p.kprj");
}

TEST_F(ProjectTest, SaveAsRewritesPathsRelativeToTheNewFolder) {
  mkdir((dir.path + "a").c_str(), 0700);
  mkdir((dir.path + "b").c_str(), 0700);
  project.AddFile(dir.path + "a/main.c");
  ASSERT_TRUE(project.Save(dir.path + "a/p.kprj"));
  EXPECT_NE(dir.Read("a/p.kprj").find("File0=main.c\r\n"), std::string::npos);
  ASSERT_TRUE(project.Save(dir.path + "b/p.kprj"));
  EXPECT_NE(dir.Read("b/p.kprj").find("File0=..\\a\\main.c\r\n"), std::string::npos);
}

// A project written on Windows: CR LF line ends, a decimal version and "\"
// between folders.
TEST_F(ProjectTest, WindowsProjectFileLoadsWithFolderSeparators) {
  std::string path = dir.Write("win/demo.kprj",
                               "[Obrenta]\r\nVersion=256\r\n[Source Files]\r\nFile0=main.c\r\n"
                               "File1=src\\util.c\r\nFile2=..\\lib\\b.c\r\n"
                               "[Header Files]\r\nFile0=.\\inc\\io.h\r\n");
  ASSERT_TRUE(project.Load(path));
  EXPECT_EQ(AllFiles(project),
            (std::vector<std::string>{dir.path + "win/main.c", dir.path + "win/src/util.c",
                                      dir.path + "lib/b.c", dir.path + "win/inc/io.h"}));
  // Saved again, the file reads the same on both systems.
  ASSERT_TRUE(project.Save(path));
  EXPECT_EQ(dir.Read("win/demo.kprj"),
            "[Obrenta]\r\nVersion=0x0100\r\n[Source Files]\r\nFile0=main.c\r\nFile1=src\\util.c\r\n"
            "File2=..\\lib\\b.c\r\n[Header Files]\r\nFile0=inc\\io.h\r\n");
}

// Whatever the list holds, the saved file loads back the saved list: what is
// no file (the project folder itself, a folder, a name with a line break) is
// left out, and names keep their blanks, quotes and backslashes.
TEST_F(ProjectTest, SaveLoadsBackTheSameList) {
  std::filesystem::create_directories(dir.path + "folder.c");
  std::string path = dir.Write("odd.kprj",
                               "[Obrenta]\nVersion=0x0100\n[Source Files]\n"
                               "File0=a.c\nFile1=.\nFile2=sub\\..\nFile3=b.c\n"
                               "[Resource Files]\nFile0='\"tone\"'\nFile1=\"tail \"\n");
  ASSERT_TRUE(project.Load(path));
  ASSERT_EQ(project.Sources().files.size(), 4u);
  EXPECT_EQ(Files(project.Resources()),
            (std::vector<std::string>{dir.path + "\"tone\"", dir.path + "tail "}));
  const std::vector<std::string> kept = {dir.path + " lead.c", dir.path + "'single'.h",
                                         dir.path + "back\\slash.c", dir.path + "sub dir/x=y;z.c",
                                         "/elsewhere/far.mco"};
  for (const std::string& file : kept) project.AddFile(file);
  for (const std::string& dropped : {dir.path + "folder.c", dir.path + "line\nbreak.c"})
    project.AddFile(dropped);
  ASSERT_TRUE(project.Save(path));

  CPelmoraProject loaded(host, testing::NoTools());
  ASSERT_TRUE(loaded.Load(path));
  std::vector<std::string> all = AllFiles(loaded);
  std::vector<std::string> expected = {dir.path + "a.c", dir.path + "b.c", dir.path + "\"tone\"",
                                       dir.path + "tail "};
  expected.insert(expected.end(), kept.begin(), kept.end());
  std::sort(all.begin(), all.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
  ASSERT_TRUE(loaded.Save(dir.path + "again.kprj"));
  EXPECT_EQ(dir.Read("again.kprj"), dir.Read("odd.kprj"));
}

TEST(ProjectFileEntryTest, EntriesAndTheFilesTheyName) {
  struct Case {
    const char* file;
    const char* entry;
  } cases[] = {
      {"/p/sub/main.c", "main.c"},
      {"/p/sub/src/a.c", "src\\a.c"},
      {"/p/lib/b.c", "..\\lib\\b.c"},
      {"/other/c.c", "..\\..\\other\\c.c"},
      {"/p/sub/x\\y.c", "/p/sub/x\\y.c"},
      {"/p/sub/", ""},
      {"/p/sub/a/..", ""},
      {"/p/sub/cr\r.c", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProjectFileEntry(c.file, "/p/sub/"), c.entry) << c.file;
    if (*c.entry) { EXPECT_EQ(FileOfProjectEntry("/p/sub/", c.entry), c.file); }
  }
}

// Each new project keeps the files of its tool runs in a folder of its own,
// which goes when the project ends or is saved elsewhere.
TEST_F(ProjectTest, NewProjectsHavePrivateFoldersThatGoWithThem) {
  auto second = std::make_unique<CPelmoraProject>(host, testing::NoTools());
  std::string first = project.Folder();
  std::string other = second->Folder();
  EXPECT_NE(first, other);
  for (const std::string& folder : {first, other}) {
    EXPECT_NE(folder, TemporaryFolder());
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
  }
  project.AddFile(dir.path + "main.c");  // writes NewProject.deps
  second->AddFile(dir.path + "main.c");
  EXPECT_TRUE(std::filesystem::exists(first + "NewProject.deps"));
  EXPECT_TRUE(std::filesystem::exists(other + "NewProject.deps"));
  second.reset();
  EXPECT_FALSE(std::filesystem::exists(other));
  ASSERT_TRUE(project.Save(dir.path + "p.kprj"));
  EXPECT_FALSE(std::filesystem::exists(first));

  // A project saved inside its temporary folder keeps it.
  CPelmoraProject inside(host, testing::NoTools());
  std::string own = inside.Folder();
  ASSERT_TRUE(inside.Save(own + "kept.kprj"));
  ASSERT_TRUE(inside.Save(own + "kept.kprj"));
  EXPECT_TRUE(std::filesystem::exists(own + "kept.kprj"));
  std::filesystem::remove_all(own);
}

TEST_F(ProjectTest, LoadChecksTheVersion) {
  struct Case {
    const char* version;
    bool loads;
  } cases[] = {{"0x0100", true}, {"256", true}, {"0x0101", false}, {"255", false}, {"", false}};
  for (const auto& c : cases) {
    std::string path = dir.Write("v.kprj", std::string("[Obrenta]\nVersion=") + c.version +
                                               "\n[Source Files]\nFile0=main.c\n");
    CPelmoraProject p(host, testing::NoTools());
    EXPECT_EQ(p.Load(path), c.loads) << c.version;
    EXPECT_EQ(p.Sources().files.size(), c.loads ? 1u : 0u);
    EXPECT_EQ(p.PathName(), c.loads ? path : "");
  }
  CPelmoraProject p(host, testing::NoTools());
  EXPECT_FALSE(p.Load(dir.path + "missing.kprj"));
  EXPECT_FALSE(p.Load(dir.path));  // a folder
  EXPECT_EQ(p.FileName(), "NewProject.kprj");
}

TEST_F(ProjectTest, LoadStopsAtTheFirstMissingKey) {
  std::string path =
      dir.Write("gap.kprj",
                "[Obrenta]\nVersion=0x0100\n[Source Files]\n"
                "File0=a.c\nFile1=b.c\nFile2=c.c\nFile4=e.c\n"
                "[Header Files]\nFile0=../up.h\n[Resource Files]\nFile0=/abs/r.mco\n");
  ASSERT_TRUE(project.Load(path));
  EXPECT_EQ(Files(project.Sources()),
            (std::vector<std::string>{dir.path + "a.c", dir.path + "b.c", dir.path + "c.c"}));
  EXPECT_EQ(Files(project.Headers()),
            (std::vector<std::string>{MakeAbsolutePath(dir.path, "../up.h")}));
  EXPECT_EQ(Files(project.Resources()), (std::vector<std::string>{"/abs/r.mco"}));
  EXPECT_EQ(host.recent.back(), path);
}

TEST_F(ProjectTest, LoadTakesAtMost1000FilesPerGroup) {
  std::string text = "[Obrenta]\nVersion=0x0100\n[Source Files]\n";
  for (int i = 0; i < 1005; ++i)
    text += "File" + std::to_string(i) + "=f" + std::to_string(i) + ".c\n";
  ASSERT_TRUE(project.Load(dir.Write("big.kprj", text)));
  EXPECT_EQ(project.Sources().files.size(), 1000u);
  EXPECT_EQ(project.Sources().files.back(), dir.path + "f999.c");
}

TEST_F(ProjectTest, LongPathsAreKeptWhole) {
  std::string longName(300, 'n');
  std::string path = dir.Write(
      "long.kprj", "[Obrenta]\nVersion=0x0100\n[Source Files]\nFile0=" + longName + ".c\n");
  ASSERT_TRUE(project.Load(path));
  EXPECT_EQ(project.Sources().files.front(), dir.path + longName + ".c");
}

TEST_F(ProjectTest, SaveThatCannotWriteFailsAndKeepsThePath) {
  project.AddFile(dir.path + "main.c");
  std::string readOnly = dir.Write("ro.kprj", "old");
  chmod(readOnly.c_str(), 0400);
  std::vector<std::string> targets = {dir.path + "missing/p.kprj", dir.path, ""};
  if (access(readOnly.c_str(), W_OK) != 0)  // rights that ignore file modes can write it
    targets.push_back(readOnly);
  for (const auto& target : targets) {
    EXPECT_FALSE(project.Save(target)) << target;
    EXPECT_EQ(project.PathName(), "");
    EXPECT_EQ(project.FileName(), "NewProject.kprj");
    EXPECT_TRUE(project.IsModified());
  }
  EXPECT_TRUE(host.recent.empty());
}

TEST_F(ProjectTest, RemoveFileOutsideTheProjectChangesNothing) {
  project.AddFile("/p/a.c");
  ASSERT_TRUE(project.Save(dir.path + "p.kprj"));
  size_t runs = host.finished.size();
  project.RemoveFile("/p/b.c");
  project.RemoveFile("/p/A.c");
  EXPECT_FALSE(project.IsModified());
  EXPECT_EQ(host.finished.size(), runs);
  project.RemoveFile("/p/a.c");
  EXPECT_TRUE(project.Sources().files.empty());
  EXPECT_TRUE(project.IsModified());
}

class ProjectTreeTest : public ProjectTest {
 protected:
  // Adds the files (below the test folder), saves the project there under
  // `name` and shows it in the tree.
  void ShowSaved(std::initializer_list<const char*> files, const char* name) {
    for (const char* file : files) project.AddFile(dir.path + file);
    ASSERT_TRUE(project.Save(dir.path + name));
    project.SetTree(&tree);
    project.FillTree();
  }

  RecordingTree tree;
};

TEST_F(ProjectTreeTest, FillTreeShowsRootGroupsAndRelativeNames) {
  ASSERT_NO_FATAL_FAILURE(ShowSaved({"main.c", "inc/io.h"}, "demo.kprj"));
  IProjectTree::Item root = tree.Find("demo.kprj");
  ASSERT_NE(root, 0u);
  EXPECT_TRUE(tree.nodes[root].bold);
  EXPECT_EQ(tree.Children(root),
            (std::vector<std::string>{"Source Files", "Header Files", "Resource Files"}));
  EXPECT_EQ(tree.Children(tree.Find("Source Files")), (std::vector<std::string>{"main.c"}));
  EXPECT_EQ(tree.Children(tree.Find("Header Files")), (std::vector<std::string>{"inc/io.h"}));
  EXPECT_EQ(tree.nodes[tree.Find("inc/io.h")].image, 3);
  EXPECT_EQ(project.GetItemPath(tree.Find("inc/io.h")), dir.path + "inc/io.h");
  EXPECT_FALSE(project.GetItemPath(root));
  EXPECT_FALSE(project.GetItemPath(tree.Find("Source Files")));
}

TEST_F(ProjectTreeTest, AddAndRemoveKeepTreeAndListInStep) {
  project.SetTree(&tree);
  project.FillTree();
  project.AddFile(project.Folder() + "a.c");
  project.AddFile(project.Folder() + "b.c");
  project.AddFile(project.Folder() + "A.c");
  auto sources = tree.Find("Source Files");
  EXPECT_EQ(tree.Children(sources), (std::vector<std::string>{"a.c", "b.c", "A.c"}));

  project.RemoveItem(tree.Find("b.c"));
  EXPECT_EQ(tree.Children(sources), (std::vector<std::string>{"a.c", "A.c"}));
  EXPECT_EQ(Files(project.Sources()),
            (std::vector<std::string>{project.Folder() + "a.c", project.Folder() + "A.c"}));

  project.RemoveFile(project.Folder() + "A.c");
  EXPECT_EQ(tree.Children(sources), (std::vector<std::string>{"a.c"}));
  project.RemoveItem(sources);  // a group item stands for no file
  EXPECT_EQ(project.Sources().files.size(), 1u);
}

TEST_F(ProjectTreeTest, AfterSaveAsAndRefillRemovingByPathRemovesExactlyItsItem) {
  ASSERT_NO_FATAL_FAILURE(ShowSaved({"x/one.c", "x/two.c"}, "first.kprj"));
  mkdir((dir.path + "x").c_str(), 0700);
  ASSERT_TRUE(project.Save(dir.path + "x/second.kprj"));
  project.FillTree();
  auto sources = tree.Find("Source Files");
  EXPECT_EQ(tree.Children(sources), (std::vector<std::string>{"one.c", "two.c"}));
  project.RemoveFile(dir.path + "x/two.c");
  EXPECT_EQ(tree.Children(sources), (std::vector<std::string>{"one.c"}));
}

}  // namespace
}  // namespace obrenta
