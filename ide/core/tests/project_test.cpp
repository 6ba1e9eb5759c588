#include "ide/core/project.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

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

// Whatever the list holds, the saved file loads back the saved list: every
// entry is kept (the project folder itself and a folder too), and names keep
// their blanks, quotes and backslashes.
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
  for (const std::string& refused : {dir.path + "folder.c", dir.path + "line\nbreak.c"})
    EXPECT_NE(project.AddFile(refused), "");
  ASSERT_TRUE(project.Save(path));

  CPelmoraProject loaded(host, testing::NoTools());
  ASSERT_TRUE(loaded.Load(path));
  std::vector<std::string> all = AllFiles(loaded);
  const std::string folder = WithoutTrailingSlash(dir.path);
  std::vector<std::string> expected = {
      dir.path + "a.c",  folder, folder, dir.path + "b.c", dir.path + "\"tone\"",
      dir.path + "tail "};
  expected.insert(expected.end(), kept.begin(), kept.end());
  std::sort(all.begin(), all.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
  EXPECT_EQ(loaded.Message(), "");
  ASSERT_TRUE(loaded.Save(dir.path + "again.kprj"));
  EXPECT_EQ(dir.Read("again.kprj"), dir.Read("odd.kprj"));
}

// A project whose folder path holds a line break saves every entry: only
// an entry itself can hold what the project file cannot.
TEST_F(ProjectTest, EntriesAreJudgedOnTheirOwnText) {
  const std::string odd = dir.path + "line\nbreak/";
  std::filesystem::create_directories(odd);
  std::filesystem::create_directories(dir.path + "plain");
  ASSERT_TRUE(project.Save(odd + "p.kprj"));
  EXPECT_EQ(project.AddFile(odd + "extra.c"), "");
  EXPECT_EQ(project.AddFile(odd + "src/util.c"), "");
  ASSERT_TRUE(project.Save(odd + "p.kprj"));
  EXPECT_EQ(
      dir.Read("line\nbreak/p.kprj"),
      "[Obrenta]\r\nVersion=0x0100\r\n[Source Files]\r\nFile0=extra.c\r\nFile1=src\\util.c\r\n");
  CPelmoraProject loaded(host, testing::NoTools());
  ASSERT_TRUE(loaded.Load(odd + "p.kprj"));
  EXPECT_EQ(AllFiles(loaded), (std::vector<std::string>{odd + "extra.c", odd + "src/util.c"}));

  // From a folder elsewhere the entries would hold the line break: nothing
  // is written, the old file stays and the message names the files.
  dir.Write("plain/p.kprj", "old");
  EXPECT_FALSE(project.Save(dir.path + "plain/p.kprj"));
  EXPECT_EQ(dir.Read("plain/p.kprj"), "old");
  EXPECT_EQ(project.PathName(), odd + "p.kprj");
  EXPECT_NE(project.Message().find("cannot hold"), std::string::npos) << project.Message();
  EXPECT_NE(project.Message().find(odd + "extra.c"), std::string::npos) << project.Message();
  // Added there, such a file is refused for its entry, not for the folder's name.
  CPelmoraProject plain(host, testing::NoTools());
  ASSERT_TRUE(plain.Save(dir.path + "plain/q.kprj"));
  EXPECT_EQ(plain.AddFile(odd + "extra.c"),
            "\"" + odd +
                "extra.c\" cannot be added to the project: its path from the project's "
                "folder holds a line break, which the project file cannot hold.");
}

TEST(ProjectFileEntryTest, EntriesAndTheFilesTheyName) {
  struct Case {
    const char* file;
    const char* folder;
    const char* entry;
  } cases[] = {
      {"/p/sub/main.c", "/p/sub/", "main.c"},
      {"/p/sub/src/a.c", "/p/sub/", "src\\a.c"},
      {"/p/lib/b.c", "/p/sub/", "..\\lib\\b.c"},
      {"/other/c.c", "/p/sub/", "..\\..\\other\\c.c"},
      {"/p/sub/x\\y.c", "/p/sub/", "/p/sub/x\\y.c"},  // a "\\" in a name: the whole path
      {"/p/sub/", "/p/sub/", "/p/sub/"},              // the folder itself: the whole path
      {"/p/a\nb/x.c", "/p/a\nb/", "x.c"},             // the folder's line break is not the entry's
      {"/p/a\nb/x.c", "/p/sub/", ""},
      {"/p/sub/cr\r.c", "/p/sub/", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProjectFileEntry(c.file, c.folder), c.entry) << c.file;
    if (*c.entry) { EXPECT_EQ(FileOfProjectEntry(c.folder, c.entry), c.file); }
  }
}

// Through a linked folder, an entry (and the path the build, run in that
// folder, is given) names what the system finds: "..\\lib\\b.c" is the lib beside the
// link's target, and a file beside the link gets an entry that reaches it.
TEST(ProjectFileEntryTest, EntriesThroughALinkedFolder) {
  testing::TempFolder dir;
  const std::string root = std::filesystem::canonical(dir.path).string() + "/";
  dir.Write("real/proj/main.c", "");
  dir.Write("real/lib/b.c", "");
  dir.Write("work/lib/b.c", "");
  ASSERT_EQ(symlink((root + "real/proj").c_str(), (root + "work/link").c_str()), 0);
  const std::string folder = root + "work/link/";
  struct Case {
    std::string file;
    std::string entry;  // empty: any entry that reads back as the file but "..\\lib\\b.c"
  } const cases[] = {
      {root + "real/lib/b.c", "..\\lib\\b.c"},
      {folder + "main.c", "main.c"},
      {root + "work/lib/b.c", ""},
  };
  for (const Case& c : cases) {
    std::string entry = ProjectFileEntry(c.file, folder);
    if (!c.entry.empty()) {
      EXPECT_EQ(entry, c.entry) << c.file;
    } else {
      EXPECT_NE(entry, "..\\lib\\b.c");
    }
    EXPECT_EQ(FileOfProjectEntry(folder, entry), c.file) << entry;
    // The tools, run in the folder, name the same file.
    EXPECT_EQ(MakeAbsolutePath(folder, PathFromFolder(c.file, folder)), c.file);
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

  // A project saved inside its temporary folder keeps it, whatever path
  // names the folder (a link to it, "./" in it, its real path).
  ASSERT_EQ(symlink(TemporaryFolder().c_str(), (dir.path + "tmp-link").c_str()), 0);
  auto linked = [&](const std::string& folder) {
    return dir.path + "tmp-link/" + folder.substr(TemporaryFolder().size());
  };
  auto dotted = [](const std::string& folder) {
    return TemporaryFolder() + "./" + folder.substr(TemporaryFolder().size());
  };
  for (auto spelling : std::initializer_list<std::function<std::string(const std::string&)>>{
           [](const std::string& folder) { return folder; }, linked, dotted}) {
    CPelmoraProject inside(host, testing::NoTools());
    std::string own = inside.Folder();
    std::string saved = spelling(own) + "kept.kprj";
    ASSERT_TRUE(inside.Save(saved)) << inside.Message();
    ASSERT_TRUE(inside.Save(saved));
    EXPECT_TRUE(std::filesystem::exists(own + "kept.kprj")) << saved;
    std::filesystem::remove_all(own);
  }
}

// A file that does not open as a project says why; a pipe is refused at
// once, without waiting for a writer.
TEST_F(ProjectTest, LoadChecksTheFileAndItsVersion) {
  ASSERT_EQ(mkfifo((dir.path + "fifo.kprj").c_str(), 0600), 0);
  struct Case {
    std::string text;  // empty: the path below as it is
    std::string path;
    std::string message;  // "": it loads
  } cases[] = {
      {"[Obrenta]\nVersion=0x0100\n", "", ""},
      {"[Obrenta]\nVersion=256\n", "", ""},
      {"[Obrenta]\nVersion=0x0200\n", "",
       "The project \"@\" has the version 0x0200, which this IDE cannot read (it reads 0x0100)."},
      {"[Obrenta]\nVersion=255\n", "",
       "The project \"@\" has the version 255, which this IDE cannot read (it reads 0x0100)."},
      {"[Obrenta]\nVersion=\n", "", "\"@\" is not a project file: it has no [Obrenta] Version."},
      {"\x7f"
       "ELF\x02\x01 garbage\n\x00\xff",
       "", "\"@\" is not a project file: it has no [Obrenta] Version."},
      {"", dir.path + "missing.kprj",
       "The project \"@\" cannot be opened: No such file or directory."},
      {"", dir.path, "The project \"@\" cannot be opened: it is not a regular file."},
      {"", dir.path + "fifo.kprj", "The project \"@\" cannot be opened: it is not a regular file."},
  };
  for (const Case& c : cases) {
    std::string path =
        c.path.empty() ? dir.Write("v.kprj", c.text + "[Source Files]\nFile0=main.c\n") : c.path;
    std::string message = c.message;
    if (size_t at = message.find('@'); at != std::string::npos) message.replace(at, 1, path);
    CPelmoraProject p(host, testing::NoTools());
    EXPECT_EQ(p.Load(path), message.empty()) << c.text;
    EXPECT_EQ(p.Message(), message);
    EXPECT_EQ(p.Sources().files.size(), message.empty() ? 1u : 0u);
    EXPECT_EQ(p.PathName(), message.empty() ? path : "");
    EXPECT_EQ(p.FileName(), message.empty() ? "v.kprj" : "NewProject.kprj");
  }
}

// Entries a load leaves out (after a gap in the numbering, beyond 1000 in a
// group, a key given twice) are listed; the load says so.
TEST_F(ProjectTest, LoadListsTheEntriesItLeavesOut) {
  std::string big;
  for (int i = 0; i < 1003; ++i)
    big += "File" + std::to_string(i) + "=f" + std::to_string(i) + ".h\n";
  struct Case {
    const char* what;
    std::string sources;
    size_t loaded;
    std::vector<std::string> skipped;
  } cases[] = {
      {"a gap",
       "File0=a.c\nFile1=b.c\nFile2=c.c\nFile4=e.c\nFile5=f.c\n",
       3,
       {"[Source Files] File4=e.c", "[Source Files] File5=f.c"}},
      {"a repeated key", "File0=a.c\nfile0=dup.c\nFile1=b.c\n", 2, {"[Source Files] file0=dup.c"}},
      {"an empty value names no file", "File0=a.c\nFile1=\n", 1, {}},
      {"none", "File0=a.c\n", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.Write("gap.kprj", "[Obrenta]\nVersion=0x0100\n[Source Files]\n" +
                                                 c.sources + "[Header Files]\nFile0=../up.h\n");
    CPelmoraProject p(host, testing::NoTools());
    ASSERT_TRUE(p.Load(path));
    EXPECT_EQ(p.Sources().files.size(), c.loaded);
    EXPECT_EQ(Files(p.Headers()),
              (std::vector<std::string>{MakeAbsolutePath(dir.path, "../up.h")}));
    EXPECT_EQ(p.SkippedEntries(), c.skipped);
    EXPECT_EQ(p.Message().empty(), c.skipped.empty()) << p.Message();
    for (const std::string& line : c.skipped)
      EXPECT_NE(p.Message().find(line), std::string::npos) << p.Message();
  }
  std::string path = dir.Write("big.kprj", "[Obrenta]\nVersion=0x0100\n[Header Files]\n" + big);
  ASSERT_TRUE(project.Load(path));
  EXPECT_EQ(project.Headers().files.size(), 1000u);
  EXPECT_EQ(project.Headers().files.back(), dir.path + "f999.h");
  EXPECT_EQ(project.SkippedEntries(),
            (std::vector<std::string>{"[Header Files] File1000=f1000.h",
                                      "[Header Files] File1001=f1001.h",
                                      "[Header Files] File1002=f1002.h"}));
  EXPECT_NE(project.Message().find("without 3 of its entries"), std::string::npos)
      << project.Message();
  // A save clears the list: the file then holds what the project holds.
  ASSERT_TRUE(project.Save(path));
  EXPECT_TRUE(project.SkippedEntries().empty());
}

TEST_F(ProjectTest, LongPathsAreKeptWhole) {
  std::string longName(300, 'n');
  std::string path = dir.Write(
      "long.kprj", "[Obrenta]\nVersion=0x0100\n[Source Files]\nFile0=" + longName + ".c\n");
  ASSERT_TRUE(project.Load(path));
  EXPECT_EQ(project.Sources().files.front(), dir.path + longName + ".c");
}

// A save that cannot write says why and changes nothing: not the project's
// path, not the file; a pipe is refused without waiting for a reader.
TEST_F(ProjectTest, SaveThatCannotWriteFailsAndKeepsThePath) {
  project.AddFile(dir.path + "main.c");
  std::string readOnly = dir.Write("ro.kprj", "old");
  chmod(readOnly.c_str(), 0400);
  ASSERT_EQ(mkfifo((dir.path + "fifo.kprj").c_str(), 0600), 0);
  struct Case {
    std::string target;
    std::string why;
  } cases[] = {
      {dir.path + "missing/p.kprj", "No such file or directory"},
      {dir.path, "it is not a regular file"},
      {dir.path + "fifo.kprj", "it is not a regular file"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(project.Save(c.target)) << c.target;
    EXPECT_EQ(project.Message(), c.target.empty() ? "The project has no file to be saved to."
                                                  : "The project cannot be saved as \"" + c.target +
                                                        "\": " + c.why + ".");
    EXPECT_EQ(project.PathName(), "");
    EXPECT_EQ(project.FileName(), "NewProject.kprj");
    EXPECT_TRUE(project.IsModified());
  }
  if (access(readOnly.c_str(), W_OK) != 0) {  // rights that ignore file modes can write it
    EXPECT_FALSE(project.Save(readOnly));
    EXPECT_EQ(project.Message(),
              "The project cannot be saved as \"" + readOnly + "\": Permission denied.");
    EXPECT_EQ(dir.Read("ro.kprj"), "old");
  }
  EXPECT_TRUE(host.recent.empty());
}

// A save that the system stops for the file's size (here: the size limit of
// the process) says so in the system's words: the project itself is no
// larger than a project may be.
TEST_F(ProjectTest, SaveStoppedByTheFileSizeLimitSaysWhy) {
  project.AddFile(dir.path + "main.c");
  std::string path = dir.path + "p.kprj";
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool savedOk = project.Save(path);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(savedOk);
  EXPECT_EQ(project.Message(),
            "The project cannot be saved as \"" + path + "\": " + std::strerror(EFBIG) + ".");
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
