// The text cache's bound by size, on a folder of planted files.
#include "preprocessor/cache_bound.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "test_support/file_facts.h"
#include "test_support/scratch_folder.h"

namespace {

constexpr size_t kKiB = 1024;
const embrith::CacheLimits kLimits{64 * kKiB, 16 * kKiB};

class CacheBoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.Path().empty());
    folder_ = std::move(pelmora::OpenUserFolder(scratch_.Path()).folder);
    ASSERT_TRUE(folder_.IsOpen());
  }
  // A file of `size` bytes (without blocks), last used at `second`.
  void Plant(const std::string& name, size_t size, int second) {
    const std::string path = scratch_ / name;
    std::ofstream(path).close();
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
    const timespec times[2] = {{second, 0}, {second, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  std::vector<std::string> Names() const { return pelmora::test::FolderEntries(scratch_.Path()); }

  pelmora::test::ScratchFolder scratch_;
  pelmora::UserFolder folder_;
};

TEST(CacheSpace, WholeBlocks) {
  EXPECT_EQ(embrith::SpaceOf(0), 0u);
  EXPECT_EQ(embrith::SpaceOf(1), 4096u);
  EXPECT_EQ(embrith::SpaceOf(4096), 4096u);
  EXPECT_EQ(embrith::SpaceOf(4097), 8192u);
}

// A trim deletes the least recently used files until the rest takes at most
// the bound less the margin; the records of cc1's place and of the room left
// stay, however old. Later keeps do not read the folder until that room is
// used up: a file planted meanwhile stays until then, and goes first then.
TEST_F(CacheBoundTest, LeastRecentlyUsedGoFirstAndOnlyWhenTheRoomIsUsedUp) {
  const int used[10] = {5, 2, 9, 0, 7, 3, 8, 1, 6, 4};
  for (int i = 0; i < 10; ++i) Plant("f" + std::to_string(i), 8 * kKiB, 1000 + used[i]);
  Plant("cc1-record", 8 * kKiB, 10);
  embrith::NoteKept(folder_, 1, kLimits);  // no record of the room left: a trim
  const std::vector<std::string> afterTrim = {"cc1-record", "f0", "f2", "f4",
                                              "f6",         "f8", "f9", "room-left"};
  EXPECT_EQ(Names(), afterTrim);  // 48 KiB of texts left; 16 KiB of room

  Plant("late", 8 * kKiB, 20);
  embrith::NoteKept(folder_, 8 * kKiB, kLimits);
  embrith::NoteKept(folder_, 8 * kKiB - 1, kLimits);
  EXPECT_EQ(Names().size(), afterTrim.size() + 1);  // not read: "late" is still there
  embrith::NoteKept(folder_, 1, kLimits);
  EXPECT_EQ(Names(), afterTrim);

  // A damaged record brings the trim forward.
  Plant("late", 8 * kKiB, 20);
  std::ofstream(scratch_ / "room-left") << "12x\n";
  embrith::NoteKept(folder_, 1, kLimits);
  EXPECT_EQ(Names(), afterTrim);
}

// A record of the room left that no keep wrote (a folder with files in it, a
// FIFO) neither stops the trims nor stays: the folder is trimmed as without
// a record, and the record is made anew.
TEST_F(CacheBoundTest, RecordThatIsNoRegularFileIsReplaced) {
  const std::vector<std::string> afterTrim = {"f4", "f5", "f6", "f7", "f8", "f9", "room-left"};
  for (const std::string kind : {"folder", "fifo"}) {
    SCOPED_TRACE(kind);
    for (int i = 0; i < 10; ++i) Plant("f" + std::to_string(i), 8 * kKiB, 1000 + i);
    const std::string record = scratch_ / "room-left";
    if (kind == "folder") {
      ASSERT_EQ(mkdir(record.c_str(), 0700), 0);
      Plant("room-left/inside", 8 * kKiB, 1);
    } else {
      ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);
    }
    embrith::NoteKept(folder_, 1, kLimits);
    EXPECT_EQ(Names(), afterTrim);
    struct stat info;
    ASSERT_EQ(lstat(record.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    for (const auto& name : afterTrim) std::remove((scratch_ / name).c_str());
  }
}

}  // namespace
