// The exported functions as the driver meets them, in the shared library too.
#include <dlfcn.h>

#include <algorithm>

#include "resbuilder/tests/gastrel_fixture.h"

namespace gastrel::test {
namespace {

// The module's single byte is the only resource data, so snd is placed at 0x30000, the address the
// shared library test expects.
const char kModule[] = "mco 1\nsegment S const\npublic snd\ndata 5A\nend\n";

class ExportsTest : public GastrelTest {};

TEST_F(ExportsTest, HandingOutSymbols) {
  const char* name = "x";
  int address = 0;
  // Both outputs start with other values, so the checks show that an empty list still writes a
  // null name and -1.
  EXPECT_EQ(ResData_GetNextSymbol(&name, &address), 0);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(address, -1);
  EXPECT_EQ(ResData_AddSymbol("one"), 1);
  EXPECT_EQ(ResData_AddSymbol("one"), 1);  // names are not checked for duplicates
  EXPECT_EQ(ResData_AddSymbol(nullptr), 0);
  EXPECT_EQ(ResData_AddFile(nullptr), 0);
  using Pairs = std::vector<std::pair<std::string, int>>;
  // ResData_Process has not run, so neither symbol has an address yet and both come out as -1.
  EXPECT_EQ(HandedOut(), (Pairs{{"one", -1}, {"one", -1}}));
  // Both entries were handed out just above, so this call is at the end of the list; it must
  // return 0 with nowhere to write its outputs.
  EXPECT_EQ(ResData_GetNextSymbol(nullptr, nullptr), 0);
  EXPECT_EQ(ResData_Exit(), 0);
  EXPECT_EQ(HandedOut(), Pairs{});
}

TEST_F(ExportsTest, FolderSettingTooLongIsR001AndKeepsTheLists) {
  ResData_AddFile(Put("s.mco", kModule).c_str());
  ResData_AddSymbol("snd");
  // With the terminator this needs 261 characters. FindSonavethFolder compares the length before
  // it looks at the disk.
  setenv("PELMORA_SONAVETH", std::string(260, 'f').c_str(), 1);
  StderrCapture capture(Path("stderr.txt"));
  EXPECT_EQ(ResData_Init(), -1);
  EXPECT_EQ(capture.Finish(), "resource: error R001 -- cannot find Sonaveth installation\n");
  EXPECT_EQ(Process(), 1) << errors_;  // the earlier folder and both lists are still there

  // 259 characters and the terminator fit: a real installation that long.
  std::string folder = dir_;
  // Each pass adds a slash and at most 100 letters, since file systems limit the length of a
  // single name. From 50 characters the length goes to 151, 252 and then, with 6 letters, 259.
  while (folder.size() < 259)
    folder += "/" + std::string(std::min<size_t>(100, 258 - folder.size()), 'f');
  ASSERT_EQ(folder.size(), 259u);
  std::filesystem::create_directories(folder);
  // Only the folder name counts against the limit; the longer tool paths below it must still work.
  std::filesystem::create_symlink(kStandInFolder + "/bin", folder + "/bin");
  setenv("PELMORA_SONAVETH", folder.c_str(), 1);
  EXPECT_EQ(ResData_Init(), 0);
}

// A folder setting that names no installation: R001 at once, not a failure
// of the first tool run later.
TEST_F(ExportsTest, FolderWithoutTheToolsIsR001) {
  const struct {
    const char* what;
    const char* remove;  // taken out of a complete fake installation
  } cases[] = {
      {"no folder", ""},
      {"no bin folder", "bin"},
      {"no mkmco.exe", "bin/mkmco.exe"},
      {"no mkexe.exe", "bin/mkexe.exe"},
  };
  for (const auto& c : cases) {
    // The fake installation is rebuilt at the same path for each case, which restores whatever the
    // previous case removed.
    const std::string folder = FakeSonaveth("", "");
    if (*c.remove)
      std::filesystem::remove_all(folder + "/" + c.remove);
    else
      std::filesystem::remove_all(folder);
    // UseSonaveth would not do here, because it asserts that ResData_Init succeeds.
    setenv("PELMORA_SONAVETH", folder.c_str(), 1);
    StderrCapture capture(Path("stderr.txt"));
    EXPECT_EQ(ResData_Init(), -1) << c.what;
    EXPECT_EQ(capture.Finish(), "resource: error R001 -- cannot find Sonaveth installation\n")
        << c.what;
  }
  // A tool that is a folder is no tool.
  const std::string folder = FakeSonaveth("", "");
  std::filesystem::remove(folder + "/bin/mkexe.exe");
  std::filesystem::create_directory(folder + "/bin/mkexe.exe");
  setenv("PELMORA_SONAVETH", folder.c_str(), 1);
  StderrCapture capture(Path("stderr.txt"));
  EXPECT_EQ(ResData_Init(), -1);
  capture.Finish();
  // Without the setting, a toolkit folder without Sonaveth/ has none either.
  unsetenv("PELMORA_SONAVETH");
  setenv("PELMORA_TOOLKIT", Path("kit").c_str(), 1);
  std::filesystem::create_directories(Path("kit"));
  StderrCapture second(Path("stderr2.txt"));
  EXPECT_EQ(ResData_Init(), -1);
  // TearDown clears only PELMORA_SONAVETH, so a toolkit setting left here would reach later tests
  // in the same process.
  unsetenv("PELMORA_TOOLKIT");
  EXPECT_EQ(second.Finish(), "resource: error R001 -- cannot find Sonaveth installation\n");
}

TEST_F(ExportsTest, FolderSettingLosesOneTrailingSlash) {
  Put("prepared.hex", ":00000001FF\n");
  // The fake mkexe.exe copies this prepared file to its -h output, which gives the build a fresh
  // HEX file to accept.
  const std::string folder = FakeSonaveth("", WriteAfterOption("-h", Path("prepared.hex")));
  Put("prog.kobj", "P");
  UseSonaveth(folder + "/");
  ASSERT_EQ(ResData_Build(Path("out").c_str(), Path("prog.kobj").c_str(), "", 255), 0);
  // The script records its own path first. "/bin/mkexe.exe" and the line feed make 15 characters,
  // and a slash left on the setting would show up as "//bin".
  EXPECT_EQ(ReadFile(folder + "/bin/mkexe.exe.args").substr(0, folder.size() + 15),
            folder + "/bin/mkexe.exe\n");
}

TEST_F(ExportsTest, ToolkitFolderSettingLeadsToItsSonavethFolder) {
  const std::string toolkit = Path("kit");
  std::filesystem::create_directories(toolkit + "/Sonaveth");
  std::filesystem::create_symlink(kStandInFolder + "/bin", toolkit + "/Sonaveth/bin");
  // SetUp has set PELMORA_SONAVETH, which takes precedence over the toolkit folder.
  unsetenv("PELMORA_SONAVETH");
  setenv("PELMORA_TOOLKIT", toolkit.c_str(), 1);
  ASSERT_EQ(ResData_Init(), 0);
  // The folder is looked up in ResData_Init, so the placement below still works once the setting
  // is gone.
  unsetenv("PELMORA_TOOLKIT");
  ResData_AddFile(Put("s.mco", kModule).c_str());
  ResData_AddSymbol("snd");
  EXPECT_EQ(Process(), 1) << errors_;
}

// The library finds the stand-ins beside its own Toolchain folder by itself.
TEST_F(ExportsTest, SharedLibraryExportsTheFunctionsAndFindsSonavethFromItsOwnPlace) {
  void* library = dlopen((std::string(PELMORA_TOOLCHAIN_DIR) + "/libGastrel.so").c_str(),
                         RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto init = reinterpret_cast<int (*)()>(dlsym(library, "ResData_Init"));
  auto addFile = reinterpret_cast<int (*)(const char*)>(dlsym(library, "ResData_AddFile"));
  auto addSymbol = reinterpret_cast<int (*)(const char*)>(dlsym(library, "ResData_AddSymbol"));
  auto process = reinterpret_cast<int (*)(const char*)>(dlsym(library, "ResData_Process"));
  auto next =
      reinterpret_cast<int (*)(const char**, int*)>(dlsym(library, "ResData_GetNextSymbol"));
  auto exit = reinterpret_cast<int (*)()>(dlsym(library, "ResData_Exit"));
  ASSERT_TRUE(init && addFile && addSymbol && process && next && exit &&
              dlsym(library, "ResData_Build"));
  EXPECT_EQ(dlsym(library, "ReportResourceError"), nullptr);  // the rest stays hidden

  // With both settings gone, the search starts from the library's own file: two steps up from
  // libGastrel.so, then down into Sonaveth.
  unsetenv("PELMORA_SONAVETH");
  unsetenv("PELMORA_TOOLKIT");
  ASSERT_EQ(init(), 0);
  EXPECT_EQ(addFile(Put("s.mco", kModule).c_str()), 1);
  EXPECT_EQ(addSymbol("snd"), 1);
  EXPECT_EQ(process(Path("work").c_str()), 1);
  const char* name = nullptr;
  int address = 0;
  EXPECT_EQ(next(&name, &address), 1);
  // The name is compared before the library drops its lists and is unloaded.
  EXPECT_STREQ(name, "snd");
  EXPECT_EQ(address, 0x30000);
  // This is the local pointer to ResData_Exit, not the C function that ends the process.
  exit();
  dlclose(library);
}

}  // namespace
}  // namespace gastrel::test

namespace gastrel::test {
namespace {

TEST_F(ExportsTest, HandedOutNamesStayValidWhileMoreSymbolsAreAdded) {
  ResData_AddSymbol("s");
  const char* name = nullptr;
  int address = 0;
  ASSERT_EQ(ResData_GetNextSymbol(&name, &address), 1);
  // So many additions would force a growing array to move its elements. A name as short as "s" can
  // be stored inside the string object itself, so a pointer into a moved element would no longer
  // be valid.
  for (int i = 0; i < 1000; ++i) ResData_AddSymbol("more");
  EXPECT_STREQ(name, "s");
}

}  // namespace
}  // namespace gastrel::test
