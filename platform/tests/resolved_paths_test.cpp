#include "platform/resolved_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "test_support/scratch_folder.h"

namespace {

// The folder's real path, so that the expected paths hold whatever links
// lead to the temporary folder.
std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  std::string result = real ? real : "";
  free(real);
  return result;
}

// real/a/b is reached through the link "work/link"; work/lib/b.c looks like
// the file that "link/../lib/b.c" names, but the system finds real/a/lib/b.c.
class ResolvedPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root.empty());
    scratch.Write("real/a/b/main.c", "");
    scratch.Write("real/a/lib/b.c", "");
    scratch.Write("work/lib/b.c", "");
    ASSERT_EQ(symlink((root + "/real/a/b").c_str(), (root + "/work/link").c_str()), 0);
    ASSERT_EQ(symlink("/nowhere/at/all", (root + "/work/dangling").c_str()), 0);
  }

  pelmora::test::ScratchFolder scratch;
  const std::string root = RealPath(scratch.Path());
};

TEST_F(ResolvedPathsTest, DotDotGoesAboveWhatALinkNames) {
  struct Case {
    std::string path;
    std::string resolved;
  } const cases[] = {
      {root + "/work/link/../lib/b.c", root + "/real/a/lib/b.c"},
      {root + "/work/link/./../lib/", root + "/real/a/lib/"},
      {root + "/work/link/main.c", root + "/work/link/main.c"},  // no "..": the text stays
      {root + "/work/./lib/../lib/b.c", root + "/work/lib/b.c"},
      {root + "/work/missing/../lib/b.c", root + "/work/lib/b.c"},
      {root + "/work/dangling/../lib/b.c", root + "/work/lib/b.c"},  // a link to nothing: its text
      {"/../../x", "/x"},
      {"/", "/"},
      {"relative/../x", "relative/../x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pelmora::ResolveDotDot(c.path), c.resolved) << c.path;
    // The system opens what the resolved path names.
    if (access(c.path.c_str(), F_OK) == 0) {
      EXPECT_TRUE(pelmora::IsSameFile(c.path, c.resolved)) << c.path;
    }
  }
}

TEST_F(ResolvedPathsTest, FoldersInsideOthersByIdentityNotByText) {
  ASSERT_EQ(mkdir((root + "/real/ab").c_str(), 0700), 0);
  struct Case {
    std::string inner;
    std::string outer;
    bool inside;
  } const cases[] = {
      {root + "/real/a/b", root + "/real/a", true},
      {root + "/real/a/b", root + "/real/a/b", true},
      {root + "/work/link", root + "/real/a", true},    // through a link
      {root + "/real/a/b", root + "/work/link", true},  // the folder named through a link
      {root + "/work/link/.", root + "/real/./a/b/", true},
      {root + "/real/ab", root + "/real/a", false},  // a longer name is no folder below
      {root + "/work/lib", root + "/work/link", false},
      {root + "/real/a", root + "/real/a/b", false},
      {root + "/missing", root, false},
      {root, root + "/missing", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pelmora::IsInsideFolder(c.inner, c.outer), c.inside) << c.inner << " in " << c.outer;
}

TEST_F(ResolvedPathsTest, SameFileByDeviceAndInode) {
  EXPECT_TRUE(pelmora::IsSameFile(root + "/work/link/main.c", root + "/real/a/b/main.c"));
  EXPECT_TRUE(pelmora::IsSameFile(root + "/work/link/../lib/b.c", root + "/real/a/lib/b.c"));
  EXPECT_FALSE(pelmora::IsSameFile(root + "/work/lib/b.c", root + "/real/a/lib/b.c"));
  EXPECT_FALSE(pelmora::IsSameFile(root + "/missing.c", root + "/missing.c"));
}

}  // namespace
