#include "platform/private_folder.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/file_facts.h"
#include "test_support/other_user.h"
#include "test_support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using pelmora::test::FolderEntries;

class PrivateFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.Path().empty());
    at_ = open(scratch_.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at_, 0);
  }
  void TearDown() override { close(at_); }

  // A folder made, locked and marked by a process that then ends without
  // removing it, as a killed run leaves it, with the entries it noted (files,
  // a subfolder and a link to a file outside) and `unnoted` entries.
  std::string Abandoned(const std::vector<std::string>& unnoted = {}) {
    int ends[2];
    if (pipe(ends) != 0) return "";
    pid_t pid = fork();
    if (pid == 0) {
      pelmora::LockedFolder folder;
      if (!folder.Create(at_, "run-")) _exit(1);
      for (const char* noted : {"deep", "file", "link", "many*"}) folder.Note(noted);
      const std::string path = scratch_.Path() + "/" + folder.Name();
      fs::create_directories(path + "/deep/deeper");
      scratch_.Write(folder.Name() + "/deep/deeper/file", "x");
      scratch_.Write(folder.Name() + "/file", "x");
      scratch_.Write(folder.Name() + "/many1", "x");
      scratch_.Write(folder.Name() + "/many22", "x");
      for (const std::string& name : unnoted) scratch_.Write(folder.Name() + "/" + name, "mine");
      symlink("../outside", (path + "/link").c_str());
      (void)!write(ends[1], folder.Name().data(), folder.Name().size());
      _exit(0);
    }
    close(ends[1]);
    char name[64] = {};
    (void)!read(ends[0], name, sizeof name - 1);
    close(ends[0]);
    waitpid(pid, nullptr, 0);
    return name;
  }

  pelmora::test::ScratchFolder scratch_;
  int at_ = -1;
};

TEST_F(PrivateFolderTest, AFolderIsPrivateLockedAndRemovedWhole) {
  pelmora::LockedFolder folder;
  ASSERT_TRUE(folder.Create(at_, "run-"));
  EXPECT_EQ(folder.Name().size(), 10u);
  EXPECT_EQ(folder.Name().rfind("run-", 0), 0u);
  const std::string path = scratch_ / folder.Name();
  EXPECT_EQ(pelmora::test::FileMode(path), 0700u);
  scratch_.Write(folder.Name() + "/a/b/c", "x");
  // Held by this run: another run leaves it.
  pelmora::RemoveAbandonedFolders(at_, "run-");
  EXPECT_TRUE(fs::exists(path + "/a/b/c"));
  folder.Remove();
  EXPECT_TRUE(FolderEntries(scratch_.Path()).empty());
}

// The folders of runs that were killed go, with what their marks list; a
// link in them goes, not what it names. What a run did not make stays, and
// so does the folder that holds it. A folder is known by the user's record
// and its mark, never by its name: folders named like a run's that the user
// made, or that took the name of a run's folder that is gone, stay whole.
TEST_F(PrivateFolderTest, AbandonedFoldersAreRemoved) {
  scratch_.Write("outside", "kept");
  const std::string first = Abandoned(), second = Abandoned();
  const std::string holding = Abandoned({"notes.txt", "other"});
  const std::string replaced = Abandoned(), opened = Abandoned();
  for (const std::string& name : {first, second, holding, replaced, opened})
    ASSERT_FALSE(name.empty());
  // The user's own folders: one in the place of a killed run's folder, one
  // whose mode lets others in, and one named like a run's.
  fs::remove_all(scratch_ / replaced);
  scratch_.Write(replaced + "/src/important.txt", "work");
  ASSERT_EQ(chmod((scratch_ / replaced).c_str(), 0700), 0);
  ASSERT_EQ(chmod((scratch_ / opened).c_str(), 0750), 0);
  scratch_.Write("run-backup/file", "mine");
  fs::create_directory(scratch_ / "run-toolong");
  scratch_.Write("run-abcdef", "a file, not a folder");
  const std::vector<std::string> before = FolderEntries(scratch_.Path());
  pelmora::RemoveAbandonedFolders(at_, "run-");
  std::vector<std::string> kept = before;
  std::erase(kept, first);
  std::erase(kept, second);
  EXPECT_EQ(FolderEntries(scratch_.Path()), kept);
  EXPECT_EQ(FolderEntries(scratch_ / holding), (std::vector<std::string>{"notes.txt", "other"}));
  EXPECT_EQ(pelmora::test::ReadWholeFile(scratch_ / (replaced + "/src/important.txt")), "work");
  EXPECT_EQ(FolderEntries(scratch_ / opened).size(), 6u);
  EXPECT_EQ(pelmora::test::ReadWholeFile(scratch_ / "outside"), "kept");
  // Each folder is looked at once: the record forgets it.
  ASSERT_EQ(chmod((scratch_ / opened).c_str(), 0700), 0);
  pelmora::RemoveAbandonedFolders(at_, "run-");
  EXPECT_TRUE(fs::exists(scratch_ / opened));
}

// A run killed while it wrote its mark's first line left a mark that lists
// nothing: the folder goes when it holds only that mark, and stays with what
// else it holds.
TEST_F(PrivateFolderTest, AMarkCutShortListsNothing) {
  const std::string header = "pelmora private folder\n";
  for (const size_t cut : {size_t{0}, size_t{7}, header.size()}) {
    SCOPED_TRACE(cut);
    const std::string empty = Abandoned(), holding = Abandoned();
    for (const std::string& name : {empty, holding}) {
      ASSERT_FALSE(name.empty());
      const fs::path folder = scratch_ / name;
      for (const std::string& entry : FolderEntries(folder))
        if (entry != pelmora::kFolderMark) fs::remove_all(folder / entry);
      fs::resize_file(folder / pelmora::kFolderMark, cut);
    }
    scratch_.Write(holding + "/file", "mine");
    pelmora::RemoveAbandonedFolders(at_, "run-");
    EXPECT_FALSE(fs::exists(scratch_ / empty));
    EXPECT_EQ(FolderEntries(scratch_ / holding), (std::vector<std::string>{"file"}));
    fs::remove_all(scratch_ / holding);
  }
}

// The mark cannot be planted: a folder another user may write, or a mark
// that another user wrote, is no run's folder.
TEST_F(PrivateFolderTest, AnotherUsersFolderOrMarkIsNoRunsFolder) {
  if (!pelmora::test::CanActAsOtherUser()) GTEST_SKIP() << "needs a second user (run as root)";
  const std::string theirs = Abandoned(), planted = Abandoned();
  ASSERT_FALSE(theirs.empty());
  ASSERT_FALSE(planted.empty());
  const uid_t other = pelmora::test::kOtherUser;
  ASSERT_EQ(chown((scratch_ / theirs).c_str(), other, other), 0);
  ASSERT_EQ(chown((scratch_ / (planted + "/" + pelmora::kFolderMark)).c_str(), other, other), 0);
  const std::vector<std::string> before = FolderEntries(scratch_.Path());
  pelmora::RemoveAbandonedFolders(at_, "run-");
  EXPECT_EQ(FolderEntries(scratch_.Path()), before);
  EXPECT_EQ(FolderEntries(scratch_ / planted).size(), 6u);
}

TEST_F(PrivateFolderTest, RemoveFolderTreeRemovesAnyEntry) {
  std::string deep = "tree";
  for (int i = 0; i < 10; ++i) deep += "/level" + std::to_string(i);
  scratch_.Write(deep + "/file", "x");
  for (int i = 0; i < 300; ++i) scratch_.Write("tree/many" + std::to_string(i), "x");
  scratch_.Write("outside", "kept");
  fs::create_symlink("../outside", scratch_ / "tree/link");
  fs::create_directory_symlink(scratch_.Path(), scratch_ / "tree/up");
  EXPECT_TRUE(pelmora::RemoveFolderTree(at_, "tree"));
  EXPECT_TRUE(pelmora::RemoveFolderTree(at_, "missing"));
  EXPECT_EQ(FolderEntries(scratch_.Path()), std::vector<std::string>{"outside"});
}

// A run that removes abandoned folders over and over never takes the folder
// of a run that is making it: the lock comes after the folder is made, and a
// folder taken away before it is given up for a new one.
TEST_F(PrivateFolderTest, ARemoverNeverTakesAFolderBeingMade) {
  pid_t remover = fork();
  if (remover == 0) {
    for (;;) pelmora::RemoveAbandonedFolders(at_, "run-");
  }
  ASSERT_GT(remover, 0);
  int held = 0;
  for (int round = 0; round < 1000; ++round) {
    pelmora::LockedFolder folder;
    if (!folder.Create(at_, "run-")) continue;
    const std::string inside = scratch_ / (folder.Name() + "/file");
    const int fd = open(inside.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0) << round;
    if (fd >= 0) close(fd);
    EXPECT_TRUE(fs::exists(inside)) << round;
    held += fd >= 0;
  }
  kill(remover, SIGKILL);
  waitpid(remover, nullptr, 0);
  EXPECT_EQ(held, 1000);
  EXPECT_TRUE(FolderEntries(scratch_.Path()).empty());
}

}  // namespace
