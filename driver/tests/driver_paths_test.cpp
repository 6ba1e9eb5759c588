/*
 * Checks that temporary files and work bases are made under TMPDIR, and that deleting a base's
 * work files removes its folder only when nothing else is left there.
 */
#include "driver/driver_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "scratch_folder.h"

namespace {

using namespace driver;

TEST(DriverPaths, WorkFilesLiveInAPrivateFolder) {
  ScratchFolder tmp;
  setenv("TMPDIR", tmp.Path().c_str(), 1);
  std::string file = MakeTempFile("kpp");
  std::string base = MakeWorkBase("krc");
  std::string other = MakeWorkBase("krc");
  unsetenv("TMPDIR");
  ASSERT_FALSE(file.empty());
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(file.rfind(tmp.Path() + "/kpp", 0), 0u);
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  std::filesystem::path folder = std::filesystem::path(base).parent_path();
  EXPECT_EQ(folder.parent_path(), tmp.Path());
  // A folder named F gives the base F/F_tmp, to which each work file adds its extension.
  EXPECT_EQ(base, folder.string() + "/" + folder.filename().string() + "_tmp");

  for (const char* ext : {".mca", ".mco", ".bin"})
    tmp.Write(base.substr(tmp.Path().size() + 1) + ext, "x");
  DeleteWorkFiles(base);
  EXPECT_FALSE(std::filesystem::exists(folder));

  // A file of another name keeps the folder alive.
  std::string keep = other + "x.bin";
  tmp.Write(keep.substr(tmp.Path().size() + 1), "x");
  DeleteWorkFiles(other);
  EXPECT_TRUE(std::filesystem::exists(keep));
  // An empty base must be accepted, as there is nothing to delete.
  DeleteWorkFiles("");
}

}  // namespace
