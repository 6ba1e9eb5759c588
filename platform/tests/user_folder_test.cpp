#include "platform/user_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "test_support/child_process.h"
#include "test_support/file_facts.h"
#include "test_support/other_user.h"
#include "test_support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using pelmora::test::kOtherUser;

class UserFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.Path().empty());
    dir_ = scratch_.Path();
  }
  void TearDown() override { unsetenv("XDG_CACHE_HOME"); }
  // A folder of the test's with the given rights, owned by `owner`.
  std::string Folder(const std::string& name, mode_t mode, uid_t owner = geteuid()) {
    std::string path = dir_ + "/" + name;
    fs::create_directories(path);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    if (owner != geteuid()) { EXPECT_EQ(chown(path.c_str(), owner, owner), 0); }
    return path;
  }
  pelmora::test::ScratchFolder scratch_;
  std::string dir_;
};

using pelmora::test::FileMode;

// $XDG_CACHE_HOME when it is a full path, else ~/.cache; the missing folders
// are made private, inside the user's own folder; no folder at all when
// there is none or it cannot be one.
TEST_F(UserFolderTest, CacheFolder) {
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", Folder("home", 0755).c_str(), 1);
  struct Case {
    std::optional<std::string> xdg;  // nullopt: unset
    std::string folder;
  } const cases[] = {
      {std::nullopt, dir_ + "/home/.cache/kit"},
      {"relative/cache", dir_ + "/home/.cache/kit"},  // not a full path: ignored
      {"", dir_ + "/home/.cache/kit"},
      {dir_ + "/x/y/", dir_ + "/x/y/kit"},  // made with the folders above it
  };
  for (const auto& c : cases) {
    if (c.xdg)
      setenv("XDG_CACHE_HOME", c.xdg->c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
    pelmora::FolderOpening opening = pelmora::UserCacheFolder("kit");
    EXPECT_TRUE(opening.folder.IsOpen()) << c.xdg.value_or("unset") << opening.problem;
    EXPECT_EQ(opening.folder.Path(), c.folder);
    EXPECT_EQ(opening.problem, "");
  }
  for (const char* made : {"/x", "/x/y", "/x/y/kit", "/home/.cache"})
    EXPECT_EQ(FileMode(dir_ + made), 0700u) << made;

  std::ofstream(dir_ + "/file") << "x";
  setenv("XDG_CACHE_HOME", (dir_ + "/file").c_str(), 1);
  pelmora::FolderOpening none = pelmora::UserCacheFolder("kit");
  EXPECT_FALSE(none.folder.IsOpen());
  EXPECT_EQ(none.problem, "");  // no folder can be there: no cache, and nothing to say
  unsetenv("XDG_CACHE_HOME");
  unsetenv("HOME");
  EXPECT_FALSE(pelmora::UserCacheFolder("kit").folder.IsOpen());
  if (!home.empty()) setenv("HOME", home.c_str(), 1);
}

// Only a folder that is the user's and that nobody else may write is used;
// no folder is made inside another's; a link counts only when it is the
// user's own.
TEST_F(UserFolderTest, OnlyTheUsersOwnFolderIsUsed) {
  if (!pelmora::test::CanActAsOtherUser()) GTEST_SKIP() << "needs a second user (run as root)";
  const std::string own = Folder("own", 0700), shared = Folder("shared", 01777);
  Folder("theirs", 0700, kOtherUser);
  Folder("group", 0770);
  Folder("readable", 0755);
  ASSERT_EQ(symlink(own.c_str(), (dir_ + "/mylink").c_str()), 0);
  ASSERT_EQ(symlink(own.c_str(), (shared + "/theirlink").c_str()), 0);
  ASSERT_EQ(lchown((shared + "/theirlink").c_str(), kOtherUser, kOtherUser), 0);
  struct Case {
    const char* path;
    const char* problem;  // empty: the folder is used
  } const cases[] = {
      {"own", ""},
      {"own/new/newer", ""},
      {"readable", ""},
      {"mylink", ""},
      {"theirs", "theirs belongs to another user"},
      {"theirs/new", "theirs belongs to another user"},
      {"group", "group can be written by other users"},
      {"group/new", "group can be written by other users"},
      {"shared", "shared can be written by other users"},
      {"shared/.cache", "shared can be written by other users"},  // as with HOME=/tmp
      {"shared/theirlink", "shared/theirlink belongs to another user"},
  };
  for (const auto& c : cases) {
    pelmora::FolderOpening opening = pelmora::OpenUserFolder(dir_ + "/" + c.path);
    EXPECT_EQ(opening.folder.IsOpen(), c.problem[0] == '\0') << c.path;
    EXPECT_EQ(opening.problem, c.problem[0] ? dir_ + "/" + c.problem : "") << c.path;
    EXPECT_EQ(pelmora::MakeUserFolder(dir_ + "/" + c.path), c.problem[0] == '\0') << c.path;
  }
  EXPECT_TRUE(fs::is_directory(own + "/new/newer"));
  for (const char* never : {"theirs/new", "group/new", "shared/.cache"})
    EXPECT_FALSE(fs::exists(dir_ + "/" + never)) << never;
}

// Files in a user's folder are read and written without following links;
// what is read must be a regular file of the user's, no larger than asked.
TEST_F(UserFolderTest, FilesAreNeverReachedThroughLinks) {
  pelmora::FolderOpening opening = pelmora::OpenUserFolder(Folder("own", 0700));
  ASSERT_TRUE(opening.folder.IsOpen());
  const pelmora::UserFolder& folder = opening.folder;
  const std::string victim = scratch_.Write("victim.txt", "precious");
  ASSERT_EQ(symlink(victim.c_str(), (dir_ + "/own/entry").c_str()), 0);
  ASSERT_EQ(mkfifo((dir_ + "/own/fifo").c_str(), 0600), 0);
  scratch_.Write("own/big", std::string(101, 'b'));
  scratch_.Write("own/open", "group-writable");
  chmod((dir_ + "/own/open").c_str(), 0660);

  std::string bytes;
  for (const char* name : {"entry", "fifo", "big", "open", "missing"})
    EXPECT_FALSE(folder.ReadFile(name, 100, bytes)) << name;  // at once, also for the pipe
  EXPECT_TRUE(folder.ReadFile("big", 101, bytes));
  EXPECT_EQ(bytes, std::string(101, 'b'));

  ASSERT_TRUE(folder.ReplaceFile("entry", "new text"));
  EXPECT_EQ(pelmora::test::ReadWholeFile(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(dir_ + "/own/entry"));
  EXPECT_TRUE(folder.ReadFile("entry", 100, bytes));
  EXPECT_EQ(bytes, "new text");
  EXPECT_EQ(FileMode(dir_ + "/own/entry"), 0600u);
  EXPECT_EQ(pelmora::test::FolderEntries(dir_ + "/own"),
            (std::vector<std::string>{"big", "entry", "fifo", "open"}));  // no work files left

  if (pelmora::test::CanActAsOtherUser()) {
    scratch_.Write("own/theirs", "planted");
    ASSERT_EQ(chown((dir_ + "/own/theirs").c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_FALSE(folder.ReadFile("theirs", 100, bytes));
  }
}

}  // namespace
