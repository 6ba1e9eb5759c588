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

  // A folder made and locked by a process that then ends without removing
  // it, as a killed run leaves it, with files, a subfolder and a link to a
  // file outside.
  std::string Abandoned() {
    int ends[2];
    if (pipe(ends) != 0) return "";
    pid_t pid = fork();
    if (pid == 0) {
      pelmora::LockedFolder folder;
      if (!folder.Create(at_, "run-")) _exit(1);
      const std::string path = scratch_.Path() + "/" + folder.Name();
      fs::create_directories(path + "/deep/deeper");
      scratch_.Write(folder.Name() + "/deep/deeper/file", "x");
      scratch_.Write(folder.Name() + "/file", "x");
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

// The folders of runs that were killed go, with what is in them; a link in
// them goes, not what it names. Entries of other names, kinds or owners stay.
TEST_F(PrivateFolderTest, AbandonedFoldersAreRemoved) {
  scratch_.Write("outside", "kept");
  const std::string first = Abandoned(), second = Abandoned();
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  fs::create_directory(scratch_ / "run-toolong");
  scratch_.Write("run-abcdef", "a file, not a folder");
  std::vector<std::string> kept = {"outside", "run-abcdef", "run-toolong"};
  if (pelmora::test::CanActAsOtherUser()) {
    fs::create_directory(scratch_ / "run-other");
    ASSERT_EQ(chown((scratch_ / "run-other").c_str(), pelmora::test::kOtherUser,
                    pelmora::test::kOtherUser),
              0);
    kept.push_back("run-other");
  }
  std::sort(kept.begin(), kept.end());
  pelmora::RemoveAbandonedFolders(at_, "run-");
  EXPECT_EQ(FolderEntries(scratch_.Path()), kept);
  EXPECT_EQ(pelmora::test::ReadWholeFile(scratch_ / "outside"), "kept");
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
