#include "platform/user_files.h"
#include "test_support/current_folder.h"
#include "test_support/file_facts.h"
#include "test_support/full_file_system.h"
#include "test_support/other_user.h"
#include "test_support/scratch_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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
  std::vector<std::string> Entries() { return pelmora::test::FolderEntries(dir_); }
  pelmora::test::ScratchFolder scratch_;
  std::string dir_;
};

using pelmora::test::FileMode;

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
  EXPECT_EQ(FileMode(path), 0640u);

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

// Asked to, a write refuses what is no regular file, and a pipe with no
// reader does not hold it up; a regular file behind a link is still written.
TEST_F(UserFilesTest, ReplaceFileWholeMayRefuseWhatIsNoRegularFile) {
  ASSERT_EQ(mkfifo((dir_ + "/pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink("pipe", (dir_ + "/to-pipe").c_str()), 0);
  fs::create_directories(dir_ + "/folder");
  Write("file.conf", "old");
  ASSERT_EQ(symlink("file.conf", (dir_ + "/to-file").c_str()), 0);
  struct Case {
    std::string path;
    bool written;
  } cases[] = {{dir_ + "/pipe", false},   {dir_ + "/to-pipe", false},
               {"/dev/null", false},      {dir_ + "/folder", false},
               {dir_ + "/folder/", false}, {dir_ + "/to-file", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    errno = 0;
    EXPECT_EQ(pelmora::ReplaceFileWhole(c.path, "new", pelmora::FileSync::kToDisk,
                                        pelmora::WhereNoNewFile::kWriteInPlace,
                                        pelmora::OtherNames::kKeepOld,
                                        pelmora::NoRegularFile::kRefuse),
              c.written);
    if (!c.written) { EXPECT_EQ(errno, ENODEV); }
  }
  EXPECT_EQ(Read("file.conf"), "new");
  EXPECT_TRUE(fs::is_fifo(dir_ + "/pipe"));
  EXPECT_TRUE(fs::is_directory(dir_ + "/folder"));
}

// A write that fails half-way (here: the file size limit, as on a full disk)
// leaves the old file as it was and no stray file beside it: a file alone,
// and a file with a second name (a hard link) whose names are to see the new
// bytes, which keeps its old ones under both names.
TEST_F(UserFilesTest, ReplaceFileWholeFailedWriteKeepsTheOldFile) {
  struct Case {
    bool linked;
    pelmora::OtherNames otherNames;
  } cases[] = {{false, pelmora::OtherNames::kKeepOld}, {true, pelmora::OtherNames::kSeeNew}};
  signal(SIGXFSZ, SIG_IGN);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.linked ? "linked" : "alone");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string old = "the old settings";
    std::string path = Write("a.conf", old);
    if (c.linked) { ASSERT_EQ(link(path.c_str(), (dir_ + "/b.conf").c_str()), 0); }
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written =
        pelmora::ReplaceFileWhole(path, std::string(4096, 'x'), pelmora::FileSync::kToDisk,
                                  pelmora::WhereNoNewFile::kWriteInPlace, c.otherNames);
    int error = errno;
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(Read("a.conf"), old);
    if (c.linked) { EXPECT_EQ(Read("b.conf"), old); }
    EXPECT_EQ(Entries().size(), c.linked ? 2u : 1u);
  }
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

// Links are followed to the file they name, also when it does not exist yet:
// the link stays and the file is made. A loop of links is refused.
TEST_F(UserFilesTest, ReplaceFileWholeFollowsDanglingLinks) {
  fs::create_directories(dir_ + "/real");
  fs::create_symlink("real/target.conf", dir_ + "/first.conf");
  fs::create_symlink("first.conf", dir_ + "/second.conf");
  ASSERT_TRUE(pelmora::ReplaceFileWhole(dir_ + "/second.conf", "made through two links"));
  EXPECT_TRUE(fs::is_symlink(dir_ + "/first.conf"));
  EXPECT_TRUE(fs::is_symlink(dir_ + "/second.conf"));
  EXPECT_EQ(Read("real/target.conf"), "made through two links");
  EXPECT_EQ(pelmora::WriteTarget(dir_ + "/second.conf"), dir_ + "/real/target.conf");

  // ".." after a link means the folder above where the link leads.
  fs::create_directories(dir_ + "/deep/sub");
  fs::create_symlink("deep/sub", dir_ + "/l");
  ASSERT_TRUE(pelmora::ReplaceFileWhole(dir_ + "/l/../x.conf", "beside sub"));
  EXPECT_EQ(Read("deep/x.conf"), "beside sub");
  EXPECT_FALSE(fs::exists(dir_ + "/x.conf"));
  fs::create_symlink("l/../y.conf", dir_ + "/y.conf");
  EXPECT_EQ(pelmora::WriteTarget(dir_ + "/y.conf"), dir_ + "/l/../y.conf");

  fs::create_symlink("loop.b", dir_ + "/loop.a");
  fs::create_symlink("loop.a", dir_ + "/loop.b");
  errno = 0;
  EXPECT_FALSE(pelmora::ReplaceFileWhole(dir_ + "/loop.a", "x"));
  EXPECT_EQ(errno, ELOOP);
  EXPECT_TRUE(fs::is_symlink(dir_ + "/loop.a"));
  fs::create_symlink("missing/x.conf", dir_ + "/nowhere.conf");
  EXPECT_FALSE(pelmora::ReplaceFileWhole(dir_ + "/nowhere.conf", "x"));
  EXPECT_TRUE(fs::is_symlink(dir_ + "/nowhere.conf"));
}

// Names as long as a name can be are replaced; the temporary name does not
// grow with them.
TEST_F(UserFilesTest, ReplaceFileWholeTakesTheLongestNames) {
  for (size_t length : {248u, 255u}) {
    const std::string name(length, 'n');
    ASSERT_TRUE(pelmora::ReplaceFileWhole(dir_ + "/" + name, "first")) << length;
    ASSERT_TRUE(pelmora::ReplaceFileWhole(dir_ + "/" + name, "second")) << length;
    EXPECT_EQ(Read(name), "second");
  }
  EXPECT_EQ(Entries().size(), 2u);
}

// Runs `check` in `folder` as a user other than root: as root through a
// child process that is the other user, which reaches the folder's files by
// relative names (the folders above it stay as they are); else here.
bool AsPlainUser(const std::string& folder, const std::function<bool()>& check) {
  if (pelmora::test::CanActAsOtherUser()) return pelmora::test::AsOtherUser(folder, check);
  pelmora::test::CurrentFolder here(folder);
  return check();
}

// A file that may be written, in a folder that takes no new file, is written
// where it stands and cut to its new length; a new file there is refused.
TEST_F(UserFilesTest, ReplaceFileWholeWritesInPlaceWhereNoNewFileMayBeMade) {
  fs::create_directories(dir_ + "/locked");
  std::string path = Write("locked/out.bin", "the old and longer contents");
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(chmod((dir_ + "/locked").c_str(), 0555), 0);
  const std::string locked = dir_ + "/locked";
  EXPECT_TRUE(AsPlainUser(locked, [&] {
    return pelmora::ReplaceFileWhole("out.bin", "new") &&
           !pelmora::ReplaceFileWhole("fresh.bin", "new");
  }));
  chmod((dir_ + "/locked").c_str(), 0755);
  EXPECT_EQ(Read("locked/out.bin"), "new");
  EXPECT_EQ(FileMode(path), 0666u);
  EXPECT_EQ(pelmora::test::FolderEntries(dir_ + "/locked"), std::vector<std::string>{"out.bin"});
}

// Where a file may only be written in place, the caller may refuse that:
// the file stays as it was, and the reason is the folder's refusal.
TEST_F(UserFilesTest, ReplaceFileWholeMayRefuseToWriteInPlace) {
  fs::create_directories(dir_ + "/locked");
  const std::string old = "the old and longer contents";
  std::string path = Write("locked/settings.conf", old);
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(chmod((dir_ + "/locked").c_str(), 0555), 0);
  EXPECT_TRUE(AsPlainUser(dir_ + "/locked", [] {
    return !pelmora::ReplaceFileWhole("settings.conf", "new", pelmora::FileSync::kToDisk,
                                      pelmora::WhereNoNewFile::kRefuse) &&
           errno == EACCES;
  }));
  chmod((dir_ + "/locked").c_str(), 0755);
  EXPECT_EQ(Read("locked/settings.conf"), old);
  EXPECT_EQ(pelmora::test::FolderEntries(dir_ + "/locked"),
            std::vector<std::string>{"settings.conf"});
}

// A write in place first takes room for the whole new length: on a full disk
// it fails and the old bytes stay, whole. Shown on a small file system that
// the test mounts and fills, where it may mount one.
TEST_F(UserFilesTest, WriteInPlaceOnAFullDiskKeepsTheOldFile) {
  const std::string old(4950, 'o');
  pelmora::test::FullFileSystem full(dir_ + "/disk", "source.c", old);
  if (full.Path().empty()) GTEST_SKIP() << "cannot mount a small file system here";
  const std::string& disk = full.Path();
  const std::string path = disk + "/source.c";
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(chmod(disk.c_str(), 0555), 0);  // takes no new file: written in place
  const std::string longer(16384, 'n');
  EXPECT_TRUE(AsPlainUser(disk, [&] {
    return !pelmora::ReplaceFileWhole("source.c", longer) && errno == ENOSPC;
  }));
  EXPECT_EQ(Read("disk/source.c"), old);
}

// A file with a second name (a hard link): by default the name gets a new
// file and the other name keeps the old bytes; asked to, both names see the
// new bytes, in the same file, and no copy is left beside it.
TEST_F(UserFilesTest, ReplaceFileWholeWritesALinkedFileInPlaceWhenAsked) {
  struct Case {
    pelmora::OtherNames otherNames;
    const char* seenByTheLink;
    bool sameFile;
  } cases[] = {{pelmora::OtherNames::kKeepOld, "the old and longer text", false},
               {pelmora::OtherNames::kSeeNew, "new", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seenByTheLink);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::string path = Write("a.c", "the old and longer text");
    ASSERT_EQ(link(path.c_str(), (dir_ + "/b.c").c_str()), 0);
    struct stat before, after;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    ASSERT_TRUE(pelmora::ReplaceFileWhole(path, "new", pelmora::FileSync::kToDisk,
                                          pelmora::WhereNoNewFile::kWriteInPlace, c.otherNames));
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(Read("a.c"), "new");
    EXPECT_EQ(Read("b.c"), c.seenByTheLink);
    EXPECT_EQ(after.st_ino == before.st_ino, c.sameFile);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a.c", "b.c"}));
  }
}

// On a full disk the copy of the old bytes cannot be made: the linked file
// stays as it was.
TEST_F(UserFilesTest, LinkedFileOnAFullDiskKeepsItsBytes) {
  const std::string old(4950, 'o');
  pelmora::test::FullFileSystem full(dir_ + "/disk", "source.c", old);
  if (full.Path().empty()) GTEST_SKIP() << "cannot mount a small file system here";
  const std::string path = full.Path() + "/source.c";
  ASSERT_EQ(link(path.c_str(), (full.Path() + "/other.c").c_str()), 0);
  errno = 0;
  EXPECT_FALSE(pelmora::ReplaceFileWhole(path, std::string(16384, 'n'), pelmora::FileSync::kToDisk,
                                         pelmora::WhereNoNewFile::kWriteInPlace,
                                         pelmora::OtherNames::kSeeNew));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(Read("disk/source.c"), old);
  EXPECT_EQ(Read("disk/other.c"), old);
}

// A replaced file keeps its owner and group: root saving another user's
// file leaves it that user's, and a file of a team's group keeps the group.
TEST_F(UserFilesTest, ReplaceFileWholeKeepsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const uid_t other = pelmora::test::kOtherUser;
  struct Case {
    uid_t owner;
    gid_t group;
    mode_t mode;
  } cases[] = {{other, other, 0640}, {0, other, 0664}, {other, 0, 0600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.owner << ":" << c.group << " " << std::oct << c.mode);
    std::string path = Write("shared.c", "old");
    ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    ASSERT_TRUE(pelmora::ReplaceFileWhole(path, "new"));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, c.owner);
    EXPECT_EQ(info.st_gid, c.group);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_EQ(Read("shared.c"), "new");
  }
}

}  // namespace
