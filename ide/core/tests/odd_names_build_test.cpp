// A project whose files have names that the driver would take for an option,
// a response file, a pattern or several words builds with the real driver
// from the environment's response file: every name is read as that file, and
// the build touches no file but its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ide/core/project.h"
#include "ide/core/tests/test_support.h"
#include "ide/core/tool_commands.h"

namespace obrenta::testing {
namespace {

namespace fs = std::filesystem;

// Every file below the folder with its bytes.
std::map<std::string, std::string> FolderContents(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), folder).string()] =
          pelmora::test::ReadWholeFile(entry.path().string());
  return files;
}

const char kMain[] =
    "int fa(void);\n"
    "int fq(void);\n"
    "int fb(void);\n"
    "int fr(void);\n"
    "extern far const char snd_beep;\n"
    "int main(void)\n"
    "{\n"
    "    _PlaySnd(fa() + fq() + fb() + fr(), &snd_beep, 0);\n"
    "    return 0;\n"
    "}\n";

const char kSounds[] = "mco 1\nsegment SOUNDS const\npublic snd_beep\ndata 01 02 03 04\nend\n";

TEST(OddNamesBuildTest, EveryNameOfTheResponseFileIsReadAsThatFile) {
  TempFolder dir;
  // What a name read as a pattern would pull in, and what an option inside a
  // name would write over.
  dir.Write("qEVIL.c", "#error pulled in by a pattern\n");
  dir.Write("a.c", "#error pulled in by a pattern\n");
  dir.Write("notes.txt", "the user's notes\n");
  const std::vector<std::pair<std::string, std::string>> files = {
      {"-x.c", kMain},
      {"@a.c", "int fa(void) { return 1; }\n"},
      {"q*.c", "int fq(void) { return 2; }\n"},
      {"[ab].c", "int fb(void) { return 3; }\n"},
      {"q\" -L notes.txt \"r.c", "int fr(void) { return 4; }\n"},
      {"-s.mco", kSounds},
  };
  RecordingHost host;
  CPelmoraProject project(host, ToolchainFoldersFor(PELMORA_BINARY_DIR));
  ASSERT_TRUE(project.Save(dir.path + "-demo.kprj"));
  size_t handled = 0;
  for (const auto& [name, text] : files) {
    project.AddFile(dir.Write(name, text));
    SettleRuns(project, host, handled);
  }
  const auto before = FolderContents(dir.path);

  project.Build();
  ASSERT_TRUE(host.WaitFinished(handled + 1));
  auto [kind, exitCode] = host.Finished()[handled];
  ASSERT_EQ(kind, kToolBuild);
  EXPECT_EQ(exitCode, 0) << ::testing::PrintToString(host.LinesOfKind(kToolBuild));

  auto after = FolderContents(dir.path);
  const std::string image = after["-demo.bin"];
  ASSERT_EQ(image.size(), 0x30004u);  // the resource placed behind the program
  EXPECT_EQ(image.substr(0x30000), "\x01\x02\x03\x04");
  std::vector<std::string> made;
  for (const auto& [name, bytes] : after)
    if (!before.contains(name)) made.push_back(name);
  EXPECT_EQ(made, (std::vector<std::string>{"-demo.bin", "-demo.hex", "-demo.kobj", "-demo.rsp",
                                            "output.kdbg"}));
  for (const std::string& name : made) after.erase(name);
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace obrenta::testing
