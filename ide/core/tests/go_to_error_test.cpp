// Go To Error reads the file name back from the line that the real syntax
// check prints, whatever bytes the name holds: printing and parsing agree.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ide/core/output_lines.h"
#include "ide/core/project.h"
#include "ide/core/tests/test_support.h"

namespace obrenta::testing {
namespace {

TEST(GoToErrorTest, DiagnosticLinesNameTheirFileWhateverItHolds) {
  TempFolder dir;
  RecordingHost host;
  CPelmoraProject project(host, ToolchainFoldersFor(PELMORA_BINARY_DIR));
  size_t handled = 0;
  for (const std::string name :
       {"p\":3:4: d/z.c", "q\\\":1:1: \\x.c", "line\nfeed\".c", "plain.c"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.Write(name, "int main(void)\n{\n    return 0\n}\n");
    host.lines.clear();  // no run is active
    project.CheckSyntax(path);
    ASSERT_TRUE(host.WaitFinished(++handled));
    std::optional<SourcePlace> place;
    for (const std::string& line : host.LinesOfKind(kToolSyntaxCheck))
      if (line.find("syntax error") != std::string::npos) place = ParseSourcePlace(line);
    ASSERT_TRUE(place) << ::testing::PrintToString(host.LinesOfKind(kToolSyntaxCheck));
    EXPECT_EQ(place->file, path);
    EXPECT_EQ(place->line, 4);
    EXPECT_EQ(place->column, 1);
  }
}

}  // namespace
}  // namespace obrenta::testing
