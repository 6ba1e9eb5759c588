// The build's outputs go in place all together or not at all.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "driver/staged_outputs.h"
#include "platform/caller_descriptors.h"
#include "scratch_folder.h"
#include "test_support/file_facts.h"

namespace {

namespace fs = std::filesystem;
using driver::Placing;
using pelmora::test::FolderEntries;

ino_t InodeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Stages the outputs with the bytes "<news> <path>" and marks them ready.
void StageAll(driver::StagedOutputs& outputs, const std::vector<std::string>& paths,
              const std::string& news = "new") {
  for (const std::string& path : paths) {
    const std::string staged = outputs.Stage(path);
    ASSERT_FALSE(staged.empty()) << path;
    ASSERT_TRUE(outputs.Write(path, news + " " + path));
    outputs.Ready(path);
  }
}

// Three outputs: one replaces a file, one is new, and the name of the last
// has become a folder by the time they are put in place: nothing changes,
// and the private folder goes.
TEST(StagedOutputsTest, AnOutputThatCannotGoInPlaceChangesNothing) {
  ScratchFolder folder;
  const std::string old = folder / "a.kobj", fresh = folder / "b.kobj", last = folder / "c.kobj";
  folder.Write("a.kobj", "old a");
  folder.Write("c.kobj", "old c");
  const ino_t oldInode = InodeOf(old);
  {
    driver::StagedOutputs outputs;
    StageAll(outputs, {old, fresh, last});
    fs::remove(last);
    fs::create_directory(last);
    testing::internal::CaptureStderr();
    EXPECT_EQ(outputs.Publish(), Placing::kFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "cannot create file: " + last + ": Is a directory\n");
  }
  EXPECT_EQ(ReadFile(old), "old a");
  EXPECT_EQ(InodeOf(old), oldInode);
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_TRUE(fs::is_directory(last));
  EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{"a.kobj", "c.kobj"}));
}

// The outputs are staged in one private folder beside them (mode 0700),
// which is gone after they went in place; a replaced file keeps its rights.
TEST(StagedOutputsTest, APublishReplacesEveryOutputAndLeavesNoStagedFile) {
  ScratchFolder folder;
  const std::string old = folder / "a.kobj", fresh = folder / "b.kobj";
  folder.Write("a.kobj", "old a");
  ASSERT_EQ(chmod(old.c_str(), 0640), 0);
  {
    driver::StagedOutputs outputs;
    StageAll(outputs, {old, fresh});
    const std::vector<std::string> staging = FolderEntries(folder.Path());
    ASSERT_EQ(staging.size(), 2u);
    EXPECT_EQ(staging[0].rfind(".keelo-", 0), 0u);
    EXPECT_EQ(pelmora::test::FileMode(folder / staging[0]), 0700u);
    EXPECT_EQ(outputs.Publish(), Placing::kPlaced);
  }
  EXPECT_EQ(ReadFile(old), "new " + old);
  EXPECT_EQ(pelmora::test::FileMode(old), 0640u);
  EXPECT_EQ(ReadFile(fresh), "new " + fresh);
  EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{"a.kobj", "b.kobj"}));
}

// An output may bear the name of an entry the private folder holds besides
// the staged files (its mark, the folder for replaced files), here built
// twice, the second time over itself, beside an output that replaces a file.
TEST(StagedOutputsTest, AnOutputMayBearTheNameOfAPrivateFoldersEntry) {
  for (const std::string name : {"aside", ".pelmora-mark"}) {
    SCOPED_TRACE(name);
    ScratchFolder folder;
    folder.Write("a.kobj", "old a");
    const std::string other = folder / "a.kobj", output = folder / name;
    for (const std::string news : {"first", "second"}) {
      {
        driver::StagedOutputs outputs;
        StageAll(outputs, {other, output}, news);
        EXPECT_EQ(outputs.Publish(), Placing::kPlaced);
      }
      EXPECT_EQ(ReadFile(other), news + " " + other);
      EXPECT_EQ(ReadFile(output), news + " " + output);
      std::vector<std::string> entries = {name, "a.kobj"};
      std::sort(entries.begin(), entries.end());
      EXPECT_EQ(FolderEntries(folder.Path()), entries);
    }
  }
}

// An output named by an open descriptor is written into the open file at its
// place: appended when it was opened for appending, never renamed over.
TEST(StagedOutputsTest, AnOutputNamedByADescriptorIsWrittenIntoIt) {
  ScratchFolder folder;
  const std::string log = folder.Write("build.log", "earlier lines\n");
  const ino_t inode = InodeOf(log);
  const int fd = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  pelmora::NoteCallersDescriptors();  // as a program does when it starts
  {
    driver::StagedOutputs outputs;
    const std::string name = "/dev/fd/" + std::to_string(fd);
    ASSERT_FALSE(outputs.Stage(name).empty());
    ASSERT_TRUE(outputs.Write(name, "the list\n"));
    outputs.Ready(name);
    EXPECT_EQ(outputs.Publish(), Placing::kPlaced);
  }
  close(fd);
  EXPECT_EQ(ReadFile(log), "earlier lines\nthe list\n");
  EXPECT_EQ(InodeOf(log), inode);
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"build.log"});
}

}  // namespace
