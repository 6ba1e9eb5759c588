/*
 * Runs a table of actions against one scratch file, reading its identity before and after each and
 * comparing the two for equality. Finally it removes the file and expects no identity at all.
 */
#include "platform/file_identity.h"
#include "test_support/scratch_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

// What another program may do to a file: each changes its identity, except
// reading it or changing its rights.
TEST(FileIdentityTest, TellsTheFileFromAnotherThatTookItsName) {
  pelmora::test::ScratchFolder scratch;
  ASSERT_FALSE(scratch.Path().empty());
  const std::string path = scratch.Path() + "/a.c";
  struct Case {
    const char* what;
    std::function<void()> act;
    // True for chmod too, which moves the file's ctime, so equality cannot depend on that time.
    bool same;
  } cases[] = {
      {"read", [&] { std::ifstream(path).get(); }, true},
      {"rights changed", [&] { chmod(path.c_str(), 0600); }, true},
      {"longer", [&] { std::ofstream(path, std::ios::app) << "x"; }, false},
      {"same size, new time",
       [&] {
         // Adding in keeps the open from truncating: "Z" overwrites the first of 7 bytes and the
         // size stays 7.
         std::ofstream(path, std::ios::binary | std::ios::in) << "Z";
         // A fixed mtime differs from the earlier one even when both writes fall in one clock
         // tick.
         timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
         utimensat(AT_FDCWD, path.c_str(), times, 0);
       },
       false},
      {"replaced by a new file of the same size and time",
       [&] {
         struct stat old;
         stat(path.c_str(), &old);
         std::string other = scratch.Path() + "/new";
         // Made while the old file still exists, so it cannot be given the same inode number.
         std::ofstream(other) << "int a;\n";
         timespec times[2] = {{0, UTIME_OMIT}, old.st_mtim};
         utimensat(AT_FDCWD, other.c_str(), times, 0);
         fs::rename(other, path);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::trunc) << "int a;\n";
    std::optional<pelmora::FileIdentity> before = pelmora::ReadFileIdentity(path);
    ASSERT_TRUE(before);
    c.act();
    std::optional<pelmora::FileIdentity> after = pelmora::ReadFileIdentity(path);
    ASSERT_TRUE(after);
    EXPECT_EQ(*before == *after, c.same);
  }
  fs::remove(path);
  EXPECT_FALSE(pelmora::ReadFileIdentity(path));
}

}  // namespace
