#include "ide/core/project_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "test_support/scratch_folder.h"

namespace obrenta {
namespace {

TEST(ProjectPaths, FolderDepth) {
  EXPECT_EQ(GetFolderDepth("/a/b/f.c"), 2);
  EXPECT_EQ(GetFolderDepth("/a/b"), 1);
  EXPECT_EQ(GetFolderDepth("/a/b/"), 1);
  EXPECT_EQ(GetFolderDepth("/a"), 0);
  EXPECT_EQ(GetFolderDepth("/"), -1);
  EXPECT_EQ(GetSubfolderDepth("/proj", "/proj/sub/"), 1);
  EXPECT_EQ(GetSubfolderDepth("/other", "/proj/sub/"), -1);
}

TEST(ProjectPaths, StripFolderLevels) {
  EXPECT_EQ(StripFolderLevels("/proj/sub/", 0), "/proj/sub");
  EXPECT_EQ(StripFolderLevels("/proj/sub/", 1), "/proj");
  EXPECT_EQ(StripFolderLevels("/proj/sub/", 2), "/");
  EXPECT_EQ(StripFolderLevels("/proj/sub/", 5), "/");
  EXPECT_EQ(StripFolderLevels("/", 0), "/");
  EXPECT_EQ(StripFolderLevels("/", 3), "/");
}

TEST(ProjectPaths, RelativeToProjectFolder) {
  struct Case {
    const char* file;
    const char* folder;
    const char* relative;
  } cases[] = {
      {"/proj/sub/main.c", "/proj/sub/", "main.c"},
      {"/proj/sub/src/a.c", "/proj/sub/", "src/a.c"},
      {"/proj/lib/b.c", "/proj/sub/", "../lib/b.c"},
      {"/proj/subway/e.c", "/proj/sub/", "../subway/e.c"},
      {"/other/c.c", "/proj/sub/", "../../other/c.c"},
      {"/a/x.c", "/", "a/x.c"},  // project in the root folder
      {"/x.c", "/proj/", "../x.c"},
      {"relative/d.c", "/proj/sub/", "relative/d.c"},         // no common part: kept as it is
      {"/Proj/sub/m.c", "/proj/sub/", "../../Proj/sub/m.c"},  // case counts
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeRelativePath(c.file, c.folder), c.relative) << c.file << " in " << c.folder;
    // Reading the stored path back gives the file again.
    if (c.file[0] == '/') {
      EXPECT_EQ(MakeAbsolutePath(c.folder, MakeRelativePath(c.file, c.folder)), c.file);
    }
  }
}

TEST(ProjectPaths, AbsoluteFromProjectFolder) {
  EXPECT_EQ(MakeAbsolutePath("/proj/sub/", "../lib/./b.c"), "/proj/lib/b.c");
  EXPECT_EQ(MakeAbsolutePath("/proj/sub/x.kprj", "a.c"),
            "/proj/sub/a.c");  // a file name in the folder is dropped
  EXPECT_EQ(MakeAbsolutePath("/proj/", "/abs/c.c"), "/abs/c.c");
  EXPECT_EQ(MakeAbsolutePath("/proj/", "../../../c.c"), "/c.c");
  EXPECT_EQ(MakeAbsolutePath("relative/", "a.c"), "a.c");
}

// The system's ".." after a link leads above the link's target; the path
// names what the build (run in the folder) reads.
TEST(ProjectPaths, AbsoluteThroughALinkedFolder) {
  pelmora::test::ScratchFolder scratch;
  char* real = realpath(scratch.Path().c_str(), nullptr);
  ASSERT_TRUE(real);
  const std::string root = real;
  free(real);
  scratch.Write("real/proj/main.c", "");
  scratch.Write("real/lib/b.c", "");
  scratch.Write("work/lib/b.c", "");  // what the text of "link/../lib" names
  ASSERT_EQ(symlink((root + "/real/proj").c_str(), (root + "/work/link").c_str()), 0);
  struct Case {
    std::string folder;
    std::string relative;
    std::string absolute;
  } const cases[] = {
      {root + "/work/link/", "../lib/b.c", root + "/real/lib/b.c"},
      {root + "/work/link/", "main.c", root + "/work/link/main.c"},
      {root + "/work/", "link/../lib/b.c", root + "/real/lib/b.c"},
      {root + "/work/", "lib/../lib/b.c", root + "/work/lib/b.c"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MakeAbsolutePath(c.folder, c.relative), c.absolute)
        << c.relative << " in " << c.folder;
}

TEST(ProjectPaths, ExtensionAndNames) {
  struct Case {
    const char* path;
    const char* extension;
  } const extensions[] = {
      {"/p/main.C", ".C"},
      {"/p/Makefile", ""},
      {"proj.v2/Foo", ""},
      {"/a/proj.v2/Foo", ""},
      {"/a/proj.v2/Foo.kprj", ".kprj"},
      {"Foo.", "."},
      {".hidden", ""},
      {"/a.b/", ""},
  };
  for (const Case& c : extensions) EXPECT_EQ(GetFileExtension(c.path), c.extension) << c.path;
  EXPECT_EQ(std::string(BaseName("main.kprj")), "main");
  EXPECT_EQ(std::string(BaseName("my.proj.kprj")), "my.proj");
  EXPECT_EQ(std::string(BaseName("noext")), "noext");
  // A dot that begins a name or lies in a folder starts no extension: the
  // tools' files of ".hello.kprj" are ".hello.kobj", ".hello.bin"...
  EXPECT_EQ(GetFileExtension("/p.d/Makefile"), "");
  EXPECT_EQ(GetFileExtension("/p/.hidden"), "");
  EXPECT_EQ(std::string(BaseName(".hello.kprj")), ".hello");
  EXPECT_EQ(std::string(BaseName(".kprj")), ".kprj");
  EXPECT_EQ(std::string(FolderPart("/p/q/main.kprj")), "/p/q/");
  EXPECT_EQ(std::string(NamePart("/p/q/main.kprj")), "main.kprj");
}

}  // namespace
}  // namespace obrenta
