/*
 * Checks that an example project is opened in place when it is writable, and otherwise copied to
 * the user's examples folder and opened there. The fixture builds a small installed example, takes
 * the write permission away and gives it back at the end. The tests call ResolveExampleProject
 * with the project and the user folder, then look at the path and error it returns and at the
 * files left on disk.
 */
#include "ide/core/example_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/user_files.h"
#include "test_support/scratch_folder.h"

namespace obrenta {
namespace {

namespace fs = std::filesystem;

const char kProject[] = "[Obrenta]\r\nVersion=0x0100\r\n[Source Files]\r\nFile0=Beep.c\r\n";

// Returns a value, so it has to use EXPECT_TRUE: the ASSERT macros need a function returning void.
// A failed read is reported with its path.
std::string ReadAll(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(pelmora::ReadFileWhole(path, bytes)) << path;
  return bytes;
}

// Lists only the direct entries, by name without folder; the set makes the result independent of
// the order in which the folder is read.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// An example as a system-wide install leaves it: the user may read its
// folders and files but change none of them.
class ExampleCopyTest : public ::testing::Test {
 protected:
  // The files have to be written before the permissions are taken away.
  void SetUp() override {
    m_scratch.Write("installed/Beep/Beep.kprj", kProject);
    m_scratch.Write("installed/Beep/Beep.c", "// Purpose: beeps\nvoid main(void) {}\n");
    // The length is given because the bytes contain a NUL; without it the string would end after
    // "MCO".
    m_scratch.Write("installed/Beep/sounds/beep.mco", std::string("MCO\0\xFF", 5));
    SetReadOnly(true);
  }
  // Entries can be removed from a folder only while it is writable, so the permissions come back
  // before the scratch folder goes. It also runs after a failed assertion.
  void TearDown() override { SetReadOnly(false); }

  // Folders keep their execute bits in both modes, as without them their contents could not be
  // reached.
  void SetReadOnly(bool readOnly) {
    for (const auto& entry : fs::recursive_directory_iterator(Installed()))
      fs::permissions(entry.path(), entry.is_directory()
                                        ? (readOnly ? fs::perms(0555) : fs::perms(0755))
                                        : (readOnly ? fs::perms(0444) : fs::perms(0644)));
    // The iteration covers what lies below the folder but not the folder itself.
    fs::permissions(Installed(), readOnly ? fs::perms(0555) : fs::perms(0755));
  }
  std::string Installed() const { return m_scratch.Path() + "/installed/Beep"; }
  std::string Project() const { return Installed() + "/Beep.kprj"; }
  // Not created by the fixture, so a test can tell whether the call made it.
  std::string UserFolder() const { return m_scratch.Path() + "/home/Pelmora Examples"; }

  pelmora::test::ScratchFolder m_scratch;
};

TEST_F(ExampleCopyTest, ReadOnlyExampleIsCopiedOnceAndTheCopyIsOpened) {
  ExampleToOpen first = ResolveExampleProject(Project(), UserFolder());
  ASSERT_EQ(first.error, "");
  std::string copy = UserFolder() + "/Beep";
  EXPECT_EQ(first.projectPath, copy + "/Beep.kprj");
  for (const char* file : {"/Beep.kprj", "/Beep.c", "/sounds/beep.mco"})
    EXPECT_EQ(ReadAll(copy + file), ReadAll(Installed() + file)) << file;
  // The copy is the user's own: it can be built and changed.
  EXPECT_TRUE(IsFolderWritable(copy));
  // Taking over the source's 0555 would leave this subfolder closed to its owner.
  EXPECT_TRUE(IsFolderWritable(copy + "/sounds"));
  // Changes the copy so that a second copying over it would be noticed below.
  ASSERT_TRUE(pelmora::ReplaceFileWhole(copy + "/Beep.c", "void main(void) { beep(); }\n"));
  // Later opens take the copy as the user left it.
  ExampleToOpen second = ResolveExampleProject(Project(), UserFolder());
  EXPECT_EQ(second.error, "");
  EXPECT_EQ(second.projectPath, first.projectPath);
  EXPECT_EQ(ReadAll(copy + "/Beep.c"), "void main(void) { beep(); }\n");
  EXPECT_EQ(Names(UserFolder()), std::set<std::string>{"Beep"});  // no work folder left
}

// Under umask 002 the user's examples folder is group-writable: it takes the
// copy all the same.
TEST_F(ExampleCopyTest, GroupWritableUserFolderTakesTheCopy) {
  // The umask belongs to the whole process, so the old one is kept and put back before the
  // expectations.
  mode_t previous = ::umask(002);
  fs::create_directories(UserFolder());
  // Sets the mode explicitly, since permissions, unlike folder creation, is not reduced by the
  // umask.
  fs::permissions(UserFolder(), fs::perms(0775));
  ExampleToOpen opened = ResolveExampleProject(Project(), UserFolder());
  ::umask(previous);
  EXPECT_EQ(opened.error, "");
  EXPECT_EQ(opened.projectPath, UserFolder() + "/Beep/Beep.kprj");
  EXPECT_EQ(ReadAll(opened.projectPath), kProject);
}

TEST_F(ExampleCopyTest, WritableExampleIsOpenedWhereItIs) {
  SetReadOnly(false);
  EXPECT_EQ(ResolveExampleProject(Project(), UserFolder()).projectPath, Project());
  EXPECT_FALSE(fs::exists(UserFolder()));
  // A double click beside the list's items chooses no project.
  ExampleToOpen none = ResolveExampleProject("", UserFolder());
  // Both fields empty means that nothing was chosen, not that something failed; a caller has to
  // look at the path as well as the error.
  EXPECT_EQ(none.projectPath, "");
  EXPECT_EQ(none.error, "");
}

TEST_F(ExampleCopyTest, CopyThatCannotBeMadeSaysWhyAndLeavesNothing) {
  // A plain file in the place of a parent folder makes creating the user folder fail with the
  // system's "Not a directory".
  m_scratch.Write("home", "a file where the home folder should be");
  ExampleToOpen blocked = ResolveExampleProject(Project(), UserFolder());
  EXPECT_EQ(blocked.projectPath, "");
  EXPECT_NE(blocked.error.find("Cannot copy the example to \"" + UserFolder() +
                               "/Beep\": Not a directory"),
            std::string::npos)
      << blocked.error;
  // An empty user folder is what UserExamplesFolder returns without HOME, and it gets its own
  // message.
  ExampleToOpen homeless = ResolveExampleProject(Project(), "");
  EXPECT_EQ(homeless.projectPath, "");
  EXPECT_NE(homeless.error.find("no home folder"), std::string::npos) << homeless.error;
}

TEST(ExampleFoldersTest, WritableFoldersAndTheUserExamplesFolder) {
  pelmora::test::ScratchFolder scratch;
  std::string readOnly = scratch.Path() + "/ro", writable = scratch.Path() + "/rw";
  fs::create_directories(readOnly);
  fs::create_directories(writable);
  fs::permissions(readOnly, fs::perms(0555));
  EXPECT_TRUE(IsFolderWritable(writable));
  EXPECT_FALSE(IsFolderWritable(readOnly));
  EXPECT_FALSE(IsFolderWritable(scratch.Path() + "/missing"));
  fs::permissions(readOnly, fs::perms(0755));

  // Copied into a string because the pointer from getenv may no longer be valid after setenv.
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", "/home/ada/", 1);
  // The slash at the end of HOME must not be doubled.
  EXPECT_EQ(UserExamplesFolder(), "/home/ada/Pelmora Examples");
  ::unsetenv("HOME");
  EXPECT_EQ(UserExamplesFolder(), "");
  ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace obrenta
