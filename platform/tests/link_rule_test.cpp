#include "platform/link_rule.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "test_support/other_user.h"
#include "test_support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using pelmora::test::kOtherUser;
constexpr uid_t kThirdUser = 54321;  // neither the test's user nor the other one

// A link (relative to the folder it is in) owned by `owner`.
void Link(const std::string& target, const std::string& path, uid_t owner) {
  fs::create_symlink(target, path);
  ASSERT_EQ(lchown(path.c_str(), owner, owner), 0);
}

// In a sticky folder that everyone may write, another user's link is not
// followed, wherever it stands on the way: as the last name, as a folder of
// the path, or reached through a link of the user's own. The user's own
// links, links of the folder's owner, and links in other folders are.
TEST(LinkRuleTest, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  if (!pelmora::test::CanActAsOtherUser()) GTEST_SKIP() << "needs a second user (run as root)";
  pelmora::test::ScratchFolder scratch;
  ASSERT_FALSE(scratch.Path().empty());
  const std::string dir = scratch.Path();
  scratch.Write("mine/victim.c", "int main;");
  for (const char* shared : {"/shared", "/theirs", "/plain"}) fs::create_directories(dir + shared);
  ASSERT_EQ(chmod((dir + "/shared").c_str(), 01777), 0);
  ASSERT_EQ(chmod((dir + "/theirs").c_str(), 01777), 0);
  ASSERT_EQ(chown((dir + "/theirs").c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(chmod((dir + "/plain").c_str(), 0777), 0);  // not sticky
  Link("../mine/victim.c", dir + "/shared/test.bin", kOtherUser);
  Link("../mine", dir + "/shared/folder", kOtherUser);
  Link("test.bin", dir + "/shared/own.bin", geteuid());
  Link("../mine/victim.c", dir + "/shared/mine.bin", geteuid());
  Link("../mine/victim.c", dir + "/theirs/test.bin", kOtherUser);  // the folder's owner's
  Link("../mine/victim.c", dir + "/plain/test.bin", kOtherUser);
  Link(dir + "/shared/test.bin", dir + "/mine/far.bin", geteuid());
  Link("../mine/victim.c", dir + "/shared/third.bin", kThirdUser);

  struct Case {
    std::string path;
    bool follows;
    std::string link;  // the link named in the reason
  } const cases[] = {
      {dir + "/shared/test.bin", false, dir + "/shared/test.bin"},
      {dir + "/shared/folder/victim.c", false, dir + "/shared/folder"},
      {dir + "/shared/own.bin", false, dir + "/shared/test.bin"},
      {dir + "/mine/far.bin", false, dir + "/shared/test.bin"},
      {dir + "/mine/../shared/./test.bin", false, dir + "/shared/test.bin"},
      {dir + "/shared/mine.bin", true, ""},
      {dir + "/theirs/test.bin", true, ""},
      {dir + "/plain/test.bin", true, ""},
      {dir + "/shared/new.bin", true, ""},
      {dir + "/mine/victim.c", true, ""},
      {dir + "/shared/missing/x", true, ""},
  };
  for (const Case& c : cases) {
    std::string why = "old";
    EXPECT_EQ(pelmora::MayFollowLink(c.path, why), c.follows) << c.path;
    if (c.follows)
      EXPECT_EQ(why, "") << c.path;
    else
      EXPECT_NE(why.find("'" + c.link + "'"), std::string::npos) << c.path << ": " << why;
  }

  // A relative path starts from the current folder.
  std::string before = fs::current_path();
  fs::current_path(dir + "/shared");
  std::string why;
  EXPECT_FALSE(pelmora::MayFollowLink("test.bin", why));
  EXPECT_TRUE(pelmora::MayFollowLink("mine.bin", why));
  fs::current_path(before);

  // The other user may follow its own link and the folder owner's, not a
  // third user's; and it needs no right to the folders above.
  EXPECT_TRUE(pelmora::test::AsOtherUser(dir + "/shared", [&] {
    std::string reason;
    return pelmora::MayFollowLink("test.bin", reason) && pelmora::MayFollowLink("mine.bin", reason) &&
           !pelmora::MayFollowLink("third.bin", reason) &&
           reason == "'" + dir + "/shared/third.bin' is a link of another user in the shared folder '" +
                         dir + "/shared'";
  }));
}

// A write lands on the entry resolved once: the folder that holds it, open,
// and its name there, links of the user's own followed. In a sticky folder
// that everyone may write, another user's link, FIFO or file is refused; the
// user's own entries, the folder owner's, and entries elsewhere are not.
TEST(LinkRuleTest, AnOutputPlaceIsResolvedOnceAndForeignEntriesAreRefused) {
  pelmora::test::ScratchFolder scratch;
  ASSERT_FALSE(scratch.Path().empty());
  const std::string dir = scratch.Path();
  scratch.Write("sub/x.bin", "old");
  fs::create_symlink("sub", dir + "/l");
  fs::create_symlink("sub/x.bin", dir + "/y.bin");
  struct stat sub {};
  ASSERT_EQ(stat((dir + "/sub").c_str(), &sub), 0);
  for (const std::string& path : {dir + "/l/x.bin", dir + "/y.bin", dir + "/l/../sub/x.bin"}) {
    pelmora::OutputPlace place;
    std::string why;
    ASSERT_TRUE(pelmora::ResolveOutputPlace(path, place, why)) << path;
    struct stat folder {};
    EXPECT_EQ(fstat(place.folder, &folder), 0);
    EXPECT_EQ(folder.st_ino, sub.st_ino) << path;
    EXPECT_EQ(place.name, "x.bin");
    close(place.folder);
  }
  pelmora::OutputPlace nowhere;
  std::string why;
  EXPECT_FALSE(pelmora::ResolveOutputPlace(dir + "/missing/x.bin", nowhere, why));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(why, "");

  if (!pelmora::test::CanActAsOtherUser()) GTEST_SKIP() << "needs a second user (run as root)";
  fs::create_directories(dir + "/shared");
  ASSERT_EQ(chmod((dir + "/shared").c_str(), 01777), 0);
  ASSERT_TRUE(pelmora::test::AsOtherUser(dir + "/shared", [] {
    return mkfifo("test.kobj", 0666) == 0 && symlink("x", "test.hex") == 0 &&
           close(open("test.bin", O_CREAT | O_WRONLY, 0666)) == 0;
  }));
  scratch.Write("shared/mine.bin", "mine");
  ASSERT_EQ(mkfifo((dir + "/shared/mine.kobj").c_str(), 0600), 0);
  struct Case {
    std::string name;
    std::string kind;  // of another user's entry; empty: it may be written
  } const cases[] = {{"test.kobj", "a FIFO"}, {"test.bin", "a file"}, {"test.hex", "a link"},
                     {"mine.bin", ""},        {"mine.kobj", ""},      {"new.bin", ""}};
  auto mayWrite = [&](const std::string& path) {
    pelmora::OutputPlace place;
    const bool placed = pelmora::ResolveOutputPlace(path, place, why);
    if (placed) close(place.folder);
    return placed;
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/shared/" + c.name;
    EXPECT_EQ(mayWrite(path), c.kind.empty()) << c.name;
    if (!c.kind.empty()) {
      EXPECT_EQ(why, "'" + path + "' is " + c.kind + " of another user in the shared folder '" +
                         dir + "/shared'");
    }
  }
  // The folder's owner may leave entries there for the user.
  ASSERT_EQ(chown((dir + "/shared").c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_TRUE(mayWrite(dir + "/shared/test.bin"));
}

}  // namespace
