// Every example project builds as the IDE builds it (its project file, the
// response file, Keelo) and runs in Drovin with the expected output, so the
// examples never rot. The expected output of an example is
// expected/NAME.out, its key input expected/NAME.keys (one line per look at
// the keys). Set PELMORA_UPDATE_EXPECTED=1 to rewrite the .out files after a
// deliberate change, and review the difference.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ide/core/project.h"
#include "ide/core/tests/test_support.h"
#include "test_support/child_process.h"
#include "test_support/scratch_folder.h"

extern char** environ;

namespace obrenta::testing {
namespace {

namespace fs = std::filesystem;

// A private TMPDIR and HOME for the whole test program.
class PrivateWorld : public ::testing::Environment {
 public:
  void SetUp() override {
    m_folder = std::make_unique<pelmora::test::ScratchFolder>();
    m_root = m_folder->Path();
    ASSERT_FALSE(m_root.empty());
    fs::create_directories(m_root / "tmp");
    fs::create_directories(m_root / "home");
    ::setenv("TMPDIR", (m_root / "tmp").c_str(), 1);
    ::setenv("HOME", (m_root / "home").c_str(), 1);
  }
  void TearDown() override { m_folder.reset(); }
  static fs::path Work() { return fs::path(::getenv("TMPDIR")).parent_path() / "work"; }

 private:
  std::unique_ptr<pelmora::test::ScratchFolder> m_folder;
  fs::path m_root;
};
const auto* const kWorld = ::testing::AddGlobalTestEnvironment(new PrivateWorld);

std::string ReadFile(const fs::path& path) { return pelmora::test::ReadWholeFile(path.string()); }

// Runs the program in folder with stdin from input (or /dev/null) and the
// environment plus extra; its standard output.
std::string RunProgram(const std::vector<std::string>& args, const fs::path& folder,
                       const fs::path& input, const std::vector<std::string>& extra) {
  fs::path output = folder / "drovin.out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(),
                                   O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = extra;
  for (char** e = environ; *e; ++e) environment.push_back(*e);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return "cannot start " + args[0];
  int status = 0;
  ::waitpid(pid, &status, 0);
  return ReadFile(output);
}

// What an example does: Drovin's output from the start of the run, with the
// data-memory addresses and call-stack frames (which move whenever the
// compiler lays out data or code differently) replaced by "@".
std::string RunPart(const std::string& output) {
  size_t start = output.find("-- running...");
  std::string text = start == std::string::npos ? output : output.substr(start);
  static const std::regex kAddresses[] = {
      std::regex(R"((_SendString232\()\d+)"),
      std::regex(R"(((?:buff|param|pRes)=)[0-9A-F]+)"),
  };
  for (const std::regex& address : kAddresses) text = std::regex_replace(text, address, "$1@");
  return std::regex_replace(text, std::regex(R"(\t *\d+: \([0-9A-F]{4}\) [0-9A-F]{4} \n)"),
                            "\t@ frame\n");
}

std::vector<std::string> InstalledExamples() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(PELMORA_EXAMPLES_DIR))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ExamplesTest, EveryExampleHasItsProjectPurposeAndExpectedOutput) {
  std::vector<std::string> names = InstalledExamples();
  EXPECT_GE(names.size(), 5u);
  for (const std::string& name : names) {
    fs::path folder = fs::path(PELMORA_EXAMPLES_DIR) / name;
    EXPECT_TRUE(fs::is_regular_file(folder / (name + ".kprj"))) << name;
    std::string source = ReadFile(folder / (name + ".c"));
    EXPECT_TRUE(source.starts_with("// Purpose: ")) << name;
    EXPECT_TRUE(fs::is_regular_file(fs::path(EXPECTED_DIR) / (name + ".out"))) << name;
  }
}

class ExampleRun : public ::testing::TestWithParam<std::string> {};

TEST_P(ExampleRun, BuildsFromItsProjectAndRunsAsExpected) {
  const std::string name = GetParam();
  fs::path folder = PrivateWorld::Work() / name;
  fs::remove_all(folder);
  fs::create_directories(folder.parent_path());
  fs::copy(fs::path(PELMORA_EXAMPLES_DIR) / name, folder, fs::copy_options::recursive);

  RecordingHost host;
  CPelmoraProject project(host, ToolchainFoldersFor(PELMORA_BINARY_DIR));
  ASSERT_TRUE(project.Load((folder / (name + ".kprj")).string()));
  project.Build();
  ASSERT_TRUE(host.WaitFinished(1));
  std::string buildOutput;
  for (const std::string& line : host.LinesOfKind(kToolBuild)) buildOutput += line + "\n";
  ASSERT_EQ(host.Finished().front(), std::make_pair(static_cast<int>(kToolBuild), 0))
      << buildOutput;
  EXPECT_EQ(buildOutput, "") << "the build printed diagnostics";
  ASSERT_TRUE(fs::is_regular_file(folder / (name + ".bin")));

  // A fresh, empty memory card for every run.
  fs::path card = folder / "card.ima";
  fs::resize_file((std::ofstream(card), card), 65536);
  fs::path keys = fs::path(EXPECTED_DIR) / (name + ".keys");
  std::string output =
      RunProgram({PELMORA_TOOLCHAIN_DIR "/Drovin", name + ".bin"}, folder,
                 fs::exists(keys) ? keys : fs::path(), {"DROVIN_MMC_IMAGE=" + card.string()});
  fs::path expected = fs::path(EXPECTED_DIR) / (name + ".out");
  if (const char* update = ::getenv("PELMORA_UPDATE_EXPECTED"); update && *update == '1')
    std::ofstream(expected, std::ios::binary) << RunPart(output);
  EXPECT_EQ(RunPart(output), ReadFile(expected));
}

INSTANTIATE_TEST_SUITE_P(Installed, ExampleRun, ::testing::ValuesIn(InstalledExamples()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
}  // namespace obrenta::testing
