// A new, empty project refreshes its dependency list and tags with the real
// driver and ctags and reports both as done.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "ide/core/project.h"
#include "ide/core/tests/test_support.h"
#include "ide/core/tool_commands.h"

namespace obrenta::testing {
namespace {

TEST(NewProjectTagsTest, EmptyProjectUpdatesDependenciesAndTags) {
  // ctags reads options from HOME: this test's HOME is a private folder.
  TempFolder home;
  ::setenv("HOME", home.path.c_str(), 1);
  RecordingHost host;
  CPelmoraProject project(host, ToolchainFoldersFor(PELMORA_BINARY_DIR));
  project.FillTree();  // starts the dependency run, as the Project Explorer does
  for (size_t runs = 1; runs <= 2; ++runs) {
    ASSERT_TRUE(host.WaitFinished(runs));
    auto [kind, exitCode] = host.Finished()[runs - 1];
    OnToolFinished(&project, host, kind, exitCode);  // what the main frame does with the end notice
  }
  EXPECT_EQ(host.LinesOfKind(kToolNotice),
            (std::vector<std::string>{"-- Updated dependencies --", "-- Updated tags --"}));
  EXPECT_TRUE(project.HasTagsFile());
}

}  // namespace
}  // namespace obrenta::testing
