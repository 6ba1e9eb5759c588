#include "platform/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "test_support/scratch_folder.h"

namespace {

// Only regular files are opened, at once: a pipe with no writer, a device
// and a folder are refused with EINVAL without waiting; a link to a regular
// file is followed, except inside a folder.
TEST(RegularFileTest, OpensRegularFilesOnlyWithoutWaiting) {
  pelmora::test::ScratchFolder scratch;
  ASSERT_FALSE(scratch.Path().empty());
  const std::string text = scratch.Write("text", "abc");
  ASSERT_EQ(mkfifo(scratch.File("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink(text.c_str(), scratch.File("link").c_str()), 0);
  struct Case {
    std::string path;
    int error;  // 0: opened
  } const cases[] = {
      {text, 0},
      {scratch.File("link"), 0},
      {scratch.File("fifo"), EINVAL},
      {"/dev/zero", EINVAL},
      {scratch.Path(), EINVAL},
      {scratch.File("missing"), ENOENT},
  };
  for (const auto& c : cases) {
    errno = 0;
    const int fd = pelmora::OpenRegularFile(c.path);
    EXPECT_EQ(fd >= 0 ? 0 : errno, c.error) << c.path;
    if (fd < 0) continue;
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << c.path;
    EXPECT_EQ(fcntl(fd, F_GETFL) & (O_ACCMODE | O_NONBLOCK), O_RDONLY) << c.path;
    close(fd);
  }
  const int folder = open(scratch.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  EXPECT_EQ(pelmora::OpenRegularFileToUpdateIn(folder, "fifo"), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(pelmora::OpenRegularFileIn(folder, "link"), -1);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(pelmora::OpenRegularFileToUpdateIn(folder, "link"), -1);
  EXPECT_EQ(errno, ELOOP);
  const int in = pelmora::OpenRegularFileIn(folder, "text");
  EXPECT_GE(in, 0);
  if (in >= 0) close(in);
  const int update = pelmora::OpenRegularFileToUpdateIn(folder, "text");
  EXPECT_GE(update, 0);
  if (update >= 0) {
    EXPECT_EQ(fcntl(update, F_GETFL) & (O_ACCMODE | O_NONBLOCK), O_RDWR);
    close(update);
  }
  close(folder);
}

// A file is read whole only up to the limit: a larger one is refused without
// being held, a device is never read.
TEST(RegularFileTest, ReadsNoMoreThanTheLimit) {
  pelmora::test::ScratchFolder scratch;
  const std::string path = scratch.Write("text", std::string(100, 'x'));
  std::string bytes;
  EXPECT_TRUE(pelmora::ReadRegularFile(path, 100, bytes));
  EXPECT_EQ(bytes, std::string(100, 'x'));
  EXPECT_FALSE(pelmora::ReadRegularFile(path, 99, bytes));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(pelmora::ReadRegularFile("/dev/zero", 10, bytes));
  EXPECT_EQ(errno, EINVAL);

  const int fd = pelmora::OpenRegularFile(path);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(pelmora::ReadUpTo(fd, 3, bytes));
  EXPECT_EQ(bytes, "xxx");
  close(fd);
}

}  // namespace
