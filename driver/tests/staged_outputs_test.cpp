// The build's outputs go in place all together or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "driver/staged_outputs.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

ino_t InodeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Three outputs: one replaces a file, one is new, and the name of the last
// has become a folder by the time they are put in place, so that its rename
// fails after the others were made.
TEST(StagedOutputsTest, AFailedRenameTakesBackTheOnesBeforeIt) {
  ScratchFolder folder;
  const std::string old = folder / "a.kobj", fresh = folder / "b.kobj", last = folder / "c.kobj";
  folder.Write("a.kobj", "old a");
  folder.Write("c.kobj", "old c");
  const ino_t oldInode = InodeOf(old);
  {
    driver::StagedOutputs outputs;
    for (const std::string& path : {old, fresh, last}) {
      ASSERT_FALSE(outputs.Stage(path).empty());
      ASSERT_TRUE(outputs.Write(path, "new"));
      outputs.Ready(path);
    }
    fs::remove(last);
    fs::create_directory(last);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(outputs.Publish());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot create file: " + last + "\n");
  }
  EXPECT_EQ(ReadFile(old), "old a");
  EXPECT_EQ(InodeOf(old), oldInode);
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_TRUE(fs::is_directory(last));
  int left = 0;
  for (const auto& entry : fs::directory_iterator(folder.Path())) left += entry.path() != last;
  EXPECT_EQ(left, 1) << "only a.kobj, no temporary file";
}

TEST(StagedOutputsTest, APublishReplacesEveryOutputAndLeavesNoTemporaryFile) {
  ScratchFolder folder;
  const std::string old = folder / "a.kobj", fresh = folder / "b.kobj";
  folder.Write("a.kobj", "old a");
  {
    driver::StagedOutputs outputs;
    for (const std::string& path : {old, fresh}) {
      ASSERT_FALSE(outputs.Stage(path).empty());
      ASSERT_TRUE(outputs.Write(path, "new " + path));
      outputs.Ready(path);
    }
    EXPECT_TRUE(outputs.Publish());
  }
  EXPECT_EQ(ReadFile(old), "new " + old);
  EXPECT_EQ(ReadFile(fresh), "new " + fresh);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);
}

}  // namespace
