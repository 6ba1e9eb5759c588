// The project's tool runs, with the test child standing in for the toolkit's programs.
#include <gtest/gtest.h>

#include <filesystem>

#include "ide/core/project.h"
#include "ide/core/tool_commands.h"
#include "test_support.h"

namespace obrenta {
namespace {

using testing::PostedLine;
using testing::RecordingHost;
using testing::TempFolder;

// Runs finish in their own processes, so a test reads results only after Settle() or
// WaitFinished(), and clears host.lines to drop what setup runs posted.
class ProjectToolsTest : public ::testing::Test {
 protected:
  // The project is already built when this body runs; the links only have to exist before the
  // first tool starts.
  ProjectToolsTest() {
    std::filesystem::create_directories(kit.path + "Toolchain");
    std::filesystem::create_directories(kit.path + "IDE/Addons");
    // The links carry the programs' names but lead to the test child, which prints its arguments
    // and working folder as lines. Toolchain/Drovin gets no link, as the simulator's start is only
    // recorded.
    for (const char* program : {"Toolchain/Keelo", "Toolchain/Quarlet", "IDE/Addons/ctags"})
      std::filesystem::create_symlink(OBRENTA_FAKE_TOOL, kit.path + program);
    std::filesystem::create_directories(dir.path + "src");
  }
  // The child reports its working folder with links resolved, so the expected path must be
  // resolved too.
  std::string Canonical(const std::string& folder) {
    return std::filesystem::canonical(folder).string();
  }
  void Settle() { testing::SettleRuns(project, host, handled); }
  size_t handled = 0;

  // Order matters: project is initialized from kit and host, and, being last, is destroyed before
  // them and the folders.
  TempFolder kit;
  TempFolder dir;
  RecordingHost host;
  // Drops the trailing slash of the kit's path.
  CPelmoraProject project{host, ToolchainFoldersFor(kit.path.substr(0, kit.path.size() - 1))};
};

TEST_F(ProjectToolsTest, BuildWithoutSourcesStartsNothing) {
  project.AddFile(dir.path + "io.h");
  Settle();
  // Adding the header started runs of its own; they are settled first, so an unchanged count
  // proves that Build() started none.
  size_t runs = host.finished.size();
  host.lines.clear();
  project.Build();
  EXPECT_EQ(host.clears, 1);
  EXPECT_EQ(host.LinesOfKind(kToolNotice), (std::vector<std::string>{"-- Nothing to build! --"}));
  EXPECT_FALSE(project.IsRunning(kToolBuild));
  EXPECT_EQ(host.finished.size(), runs);
}

TEST_F(ProjectToolsTest, BuildWritesTheResponseFileAndRunsTheDriverInTheProjectFolder) {
  project.AddFile(dir.path + "main.c");
  project.AddFile(dir.path + "src/util.c");
  project.AddFile(dir.path + "io.h");
  project.AddFile(dir.path + "voice.mco");
  ASSERT_TRUE(project.Save(dir.path + "demo.kprj"));
  Settle();
  host.lines.clear();

  project.Build();
  EXPECT_TRUE(project.IsRunning(kToolBuild));
  EXPECT_TRUE(project.IsBuilding());
  // Resources come first, each with -r, then the output, then the sources; the header is left out.
  // Paths are relative to the project folder and keep "/", unlike the entries of the project file.
  EXPECT_EQ(dir.Read("demo.rsp"),
            "-r \"voice.mco\"\r\n-o demo.kobj\r\n\"main.c\"\r\n\"src/util.c\"\r\n");
  // Waits for the build's end without handing it on, so the only notice so far is the start. The
  // OnToolFinished call below posts the result and ends the building state.
  ASSERT_TRUE(host.WaitFinished(handled + 1));
  EXPECT_EQ(host.LinesOfKind(kToolBuild),
            (std::vector<std::string>{"@demo.rsp", "cwd=" + Canonical(dir.path)}));
  EXPECT_EQ(host.LinesOfKind(kToolNotice), (std::vector<std::string>{"-- Build started --"}));

  EXPECT_TRUE(OnToolFinished(&project, host, kToolBuild, host.finished.back().second));
  EXPECT_FALSE(project.IsBuilding());
  EXPECT_EQ(host.LinesOfKind(kToolNotice).back(), "-- Build successful --");
}

TEST_F(ProjectToolsTest, DependencyListAndTheTagsRunAfterIt) {
  ASSERT_TRUE(project.Save(dir.path + "demo.kprj"));
  project.AddFile(dir.path + "main.c");
  Settle();
  host.lines.clear();
  project.AddFile(dir.path + "io.h");
  EXPECT_TRUE(project.IsUpdatingTags());
  // Sources and headers share one list, and the tags count as updating from the dependency run on.
  EXPECT_EQ(dir.Read("demo.deps"), "\"main.c\"\r\n\"io.h\"\r\n");
  // While the dependency run is active, further changes start no other run.
  project.AddFile(dir.path + "other.h");
  // other.h joined the project, but the list on disk stays as the active run was given it.
  EXPECT_EQ(dir.Read("demo.deps"), "\"main.c\"\r\n\"io.h\"\r\n");
  Settle();
  std::string deps = dir.path + "demo.deps";
  EXPECT_EQ(host.LinesOfKind(kToolDependencies),
            (std::vector<std::string>{"-L", deps, "@" + deps, "cwd=" + Canonical(dir.path)}));
  auto tagsArgs = host.LinesOfKind(kToolTags);
  ASSERT_GE(tagsArgs.size(), 2u);
  EXPECT_EQ(tagsArgs[1], dir.path + "demo.tags");
  EXPECT_EQ(host.LinesOfKind(kToolNotice),
            (std::vector<std::string>{"-- Updated dependencies --", "-- Updated tags --"}));
  EXPECT_FALSE(project.IsUpdatingTags());
}

TEST_F(ProjectToolsTest, SyntaxCheckDownloadAndSimulator) {
  ASSERT_TRUE(project.Save(dir.path + "demo.kprj"));
  // The blank in the name shows that the path reaches the program as one argument.
  project.CheckSyntax(dir.path + "a b.c");
  Settle();
  EXPECT_EQ(host.LinesOfKind(kToolSyntaxCheck)[0], "-c");
  EXPECT_EQ(host.LinesOfKind(kToolSyntaxCheck)[1], dir.path + "a b.c");
  project.Download("ttyUSB0");
  Settle();
  EXPECT_EQ(host.LinesOfKind(kToolDownload)[1], "ttyUSB0");
  EXPECT_EQ(host.LinesOfKind(kToolDownload)[3], dir.path + "demo.hex");
  EXPECT_EQ(host.LinesOfKind(kToolNotice),
            (std::vector<std::string>{"-- Syntax check started --", "-- Syntax check successful --",
                                      "-- Download started --", "-- Download successful --"}));
  // One clear each for the syntax check and the download.
  EXPECT_EQ(host.clears, 2);
  project.Simulate();
  ASSERT_EQ(host.consoles.size(), 1u);
  // "demo.bin" is relative, so it is found only through the working folder checked below.
  EXPECT_EQ(host.consoles[0].argv,
            (std::vector<std::string>{kit.path + "Toolchain/Drovin", "demo.bin"}));
  EXPECT_EQ(host.consoles[0].workingFolder, dir.path);
}

TEST_F(ProjectToolsTest, ProgramThatCannotStartShowsTheErrorAndFails) {
  CPelmoraProject lost(host, testing::NoTools());
  lost.AddFile(dir.path + "main.c");
  // Drops the failed dependency run that AddFile caused, leaving the build's result alone in the
  // list.
  host.finished.clear();
  lost.Build();
  EXPECT_EQ(host.errors,
            (std::vector<std::string>{"Cannot start \"/nonexistent-obrenta-tools/Keelo\": " +
                                      FormatSystemErrorMessage(ENOENT)}));
  EXPECT_FALSE(lost.IsRunning(kToolBuild));
  // A failed start is reported like a finished run, with the system's error number as its exit
  // code; nonzero means failed.
  ASSERT_EQ(host.finished, (std::vector<std::pair<int, int>>{{kToolBuild, ENOENT}}));
  EXPECT_TRUE(OnToolFinished(&lost, host, kToolBuild, ENOENT));
  EXPECT_EQ(host.LinesOfKind(kToolNotice), (std::vector<std::string>{"-- Build failed --"}));
  // The dependency and tags runs show no error box.
  EXPECT_EQ(host.errors.size(), 1u);
}

TEST_F(ProjectToolsTest, UnwritableResponseFileIsReportedAndTheBuildGoesOn) {
  ASSERT_TRUE(project.Save(dir.path + "demo.kprj"));
  project.AddFile(dir.path + "main.c");
  Settle();
  std::filesystem::create_directories(dir.path + "demo.rsp");  // a folder where the file belongs
  // With something in it, the folder cannot be removed as an empty one could.
  std::filesystem::create_directories(dir.path + "demo.rsp/keep");
  project.Build();
  EXPECT_EQ(host.fileErrors.back(), dir.path + "demo.rsp");
  EXPECT_TRUE(project.IsRunning(kToolBuild));
  // Lets the child end before the fixture deletes its working folder.
  Settle();
}

TEST(ToolFinished, WithoutProjectOnlyTheTextIsPosted) {
  RecordingHost host;
  EXPECT_TRUE(OnToolFinished(nullptr, host, kToolDependencies, 0));
  EXPECT_TRUE(OnToolFinished(nullptr, host, kToolDownload, 7));
  // These two kinds have no closing text: the call returns false and posts nothing.
  EXPECT_FALSE(OnToolFinished(nullptr, host, kToolUnused, 0));
  EXPECT_FALSE(OnToolFinished(nullptr, host, kToolNotice, 0));
  EXPECT_EQ(host.Lines(), (std::vector<PostedLine>{{"-- Updated dependencies --", 0},
                                                   {"-- Download failed --", 0}}));
  EXPECT_TRUE(host.finished.empty());
}

}  // namespace
}  // namespace obrenta
