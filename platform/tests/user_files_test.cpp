#include "platform/user_files.h"
#include "test_support/scratch_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;

class UserFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.Path().empty());
    dir_ = scratch_.Path();
  }
  void TearDown() override { unsetenv("XDG_CACHE_HOME"); }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Read(const std::string& name) {
    std::string bytes;
    EXPECT_TRUE(pelmora::ReadFileWhole(dir_ + "/" + name, bytes)) << name;
    return bytes;
  }
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  pelmora::test::ScratchFolder scratch_;
  std::string dir_;
};

mode_t Mode(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// $XDG_CACHE_HOME when it is a full path, else ~/.cache; made private when
// missing; empty when it cannot be a folder.
TEST_F(UserFilesTest, CacheFolder) {
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", (dir_ + "/home").c_str(), 1);
  struct Case {
    std::optional<std::string> xdg;  // nullopt: unset
    std::string folder;
  } const cases[] = {
      {std::nullopt, dir_ + "/home/.cache/kit"},
      {"relative/cache", dir_ + "/home/.cache/kit"},  // not a full path: ignored
      {"", dir_ + "/home/.cache/kit"},
      {dir_ + "/x/y", dir_ + "/x/y/kit"},  // made with the folders above it
  };
  for (const auto& c : cases) {
    if (c.xdg)
      setenv("XDG_CACHE_HOME", c.xdg->c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(pelmora::UserCacheFolder("kit"), c.folder) << c.xdg.value_or("unset");
  }
  struct stat info;
  ASSERT_EQ(stat((dir_ + "/x/y/kit").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  std::ofstream(dir_ + "/file") << "x";
  setenv("XDG_CACHE_HOME", (dir_ + "/file").c_str(), 1);
  EXPECT_EQ(pelmora::UserCacheFolder("kit"), "");
  unsetenv("XDG_CACHE_HOME");
  unsetenv("HOME");
  EXPECT_EQ(pelmora::UserCacheFolder("kit"), "");
  if (!home.empty()) setenv("HOME", home.c_str(), 1);
}

// A file goes aside under a name of its own, never over another file.
TEST_F(UserFilesTest, RenameAsideReplacesNothing) {
  std::string path = dir_ + "/s.conf", bytes;
  std::ofstream(path) << "first";
  EXPECT_EQ(pelmora::RenameAside(path, ".bad"), path + ".bad");
  std::ofstream(path) << "second";
  EXPECT_EQ(pelmora::RenameAside(path, ".bad"), path + ".bad.2");
  std::ofstream(path) << "third";
  EXPECT_EQ(pelmora::RenameAside(path, ".bad"), path + ".bad.3");
  for (auto [name, text] :
       {std::pair{".bad", "first"}, {".bad.2", "second"}, {".bad.3", "third"}}) {
    ASSERT_TRUE(pelmora::ReadFileWhole(path + name, bytes));
    EXPECT_EQ(bytes, text);
  }
  EXPECT_FALSE(fs::exists(path));
  errno = 0;
  EXPECT_EQ(pelmora::RenameAside(path, ".bad"), "");
  EXPECT_EQ(errno, ENOENT);
}

// A file is replaced whole; a failure leaves the old file and no other.
TEST_F(UserFilesTest, ReplaceFileWhole) {
  std::string path = dir_ + "/f.txt", bytes;
  ASSERT_TRUE(pelmora::ReplaceFileWhole(path, "first"));
  ASSERT_TRUE(pelmora::ReplaceFileWhole(path, std::string("se\0cond", 7)));
  ASSERT_TRUE(pelmora::ReadFileWhole(path, bytes));
  EXPECT_EQ(bytes, std::string("se\0cond", 7));
  ASSERT_TRUE(pelmora::ReplaceFileWhole(path, "third", pelmora::FileSync::kNone));
  ASSERT_TRUE(pelmora::ReadFileWhole(path, bytes));
  EXPECT_EQ(bytes, "third");
  fs::create_directories(dir_ + "/folder/inside");
  EXPECT_FALSE(pelmora::ReplaceFileWhole(dir_ + "/folder", "x"));
  EXPECT_FALSE(pelmora::ReplaceFileWhole(dir_ + "/missing/f.txt", "x"));
  EXPECT_TRUE(fs::is_directory(dir_ + "/folder/inside"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 2);  // f.txt and folder
  EXPECT_FALSE(pelmora::ReadFileWhole(dir_ + "/folder", bytes));
  EXPECT_FALSE(pelmora::ReadFileWhole(dir_ + "/missing", bytes));
}

TEST_F(UserFilesTest, ReplaceFileWholeKeepsRightsAndFollowsLinks) {
  std::string path = Write("settings.conf", "old");
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(pelmora::ReplaceFileWhole(path, "new text"));
  EXPECT_EQ(Read("settings.conf"), "new text");
  EXPECT_EQ(Mode(path), 0640u);

  fs::create_symlink(path, dir_ + "/link.conf");
  ASSERT_TRUE(pelmora::ReplaceFileWhole(dir_ + "/link.conf", "through the link"));
  EXPECT_TRUE(fs::is_symlink(dir_ + "/link.conf"));
  EXPECT_EQ(Read("settings.conf"), "through the link");

  ASSERT_TRUE(pelmora::ReplaceFileWhole(dir_ + "/fresh.conf", ""));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"fresh.conf", "link.conf", "settings.conf"}));
  EXPECT_FALSE(pelmora::ReplaceFileWhole(dir_ + "/missing/x.conf", "x"));
  EXPECT_FALSE(pelmora::ReplaceFileWhole(dir_ + "/", "x"));
  EXPECT_FALSE(pelmora::ReplaceFileWhole(dir_, "x"));
}

// A device is written into, never replaced by a file of its name.
TEST_F(UserFilesTest, ReplaceFileWholeWritesIntoADevice) {
  struct Case {
    const char* path;
    bool written;
    int error;
  } cases[] = {{"/dev/null", true, 0}, {"/dev/full", false, ENOSPC}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    errno = 0;
    EXPECT_EQ(pelmora::ReplaceFileWhole(c.path, "bytes"), c.written);
    if (!c.written) { EXPECT_EQ(errno, c.error); }
    struct stat info;
    ASSERT_EQ(stat(c.path, &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
  }
}

// A write that fails half-way (here: the file size limit, as on a full disk)
// leaves the old file as it was and no stray file beside it.
TEST_F(UserFilesTest, ReplaceFileWholeFailedWriteKeepsTheOldFile) {
  std::string path = Write("settings.conf", "the old settings");
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool written = pelmora::ReplaceFileWhole(path, std::string(4096, 'x'));
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(written);
  EXPECT_EQ(Read("settings.conf"), "the old settings");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"settings.conf"}));
}

// Pieces of every size, empty ones among them and more than one system call
// takes at once, land one after the other.
TEST_F(UserFilesTest, WriteAllWritesThePiecesInOrder) {
  std::vector<std::string> texts;
  for (int i = 0; i < 200; ++i) texts.push_back(std::string(i % 7 == 0 ? 0 : i * 37, 'a' + i % 26));
  std::vector<std::string_view> pieces(texts.begin(), texts.end());
  std::string expected;
  for (const std::string& text : texts) expected += text;
  std::string path = Write("pieces.bin", "");
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(pelmora::WriteAll(fd, pieces));
  close(fd);
  EXPECT_EQ(Read("pieces.bin"), expected);
}

}  // namespace
