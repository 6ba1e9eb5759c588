#include "platform/staged_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/file_facts.h"
#include "test_support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using pelmora::test::FolderEntries;

// A staged file has a short name of its own beside the target, takes the
// target's name whole by one rename, and leaves nothing when it is
// discarded, also after a rename that failed.
TEST(StagedFileTest, StagedBesideThenPublishedOrDiscarded) {
  pelmora::test::ScratchFolder scratch;
  ASSERT_FALSE(scratch.Path().empty());
  const std::string folder = scratch.Path() + "/";
  scratch.Write("target.txt", "old");
  {
    pelmora::StagedFile staged;
    ASSERT_TRUE(staged.Create(folder));
    const std::string name = fs::path(staged.Path()).filename().string();
    EXPECT_EQ(name.size(), 10u);
    EXPECT_EQ(name.rfind(".pel", 0), 0u);
    EXPECT_EQ(pelmora::test::FileMode(staged.Path()), 0600u);
    ASSERT_TRUE(staged.Finish({"n", "ew"}, 0640, false));
    EXPECT_EQ(pelmora::test::ReadWholeFile(folder + "target.txt"), "old");
    ASSERT_TRUE(staged.Publish(folder + "target.txt"));
  }
  EXPECT_EQ(pelmora::test::ReadWholeFile(folder + "target.txt"), "new");
  EXPECT_EQ(pelmora::test::FileMode(folder + "target.txt"), 0640u);
  EXPECT_EQ(FolderEntries(scratch.Path()), std::vector<std::string>{"target.txt"});

  scratch.Write("full/inside", "x");  // a folder that is not empty cannot be renamed over
  {
    pelmora::StagedFile staged;
    ASSERT_TRUE(staged.Create(folder));
    ASSERT_TRUE(staged.Finish({"text"}, 0600, false));
    EXPECT_FALSE(staged.Publish(folder + "full"));
    EXPECT_EQ(FolderEntries(scratch.Path()).size(), 3u);  // kept until discarded
  }
  EXPECT_EQ(FolderEntries(scratch.Path()), (std::vector<std::string>{"full", "target.txt"}));

  pelmora::StagedFile nowhere;
  EXPECT_FALSE(nowhere.Create(folder + "missing/"));
  EXPECT_FALSE(nowhere.IsOpen());
}

}  // namespace
