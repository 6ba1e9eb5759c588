// The Output pane on its own, with a small feed: the bounded text it keeps,
// the double click on a diagnostic line while older lines go, and on a
// diagnostic line shown cut.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ide/app/output_pane.h"
#include "ide/app/tests/editor_test_support.h"
#include "ide/app/tests/window_test_support.h"
#include "ide/core/long_output_line.h"

namespace obrenta::testing {
namespace {

using testing_support::CFakeMainFrame;
using testing_support::CTempFolder;
using testing_support::CTestWindow;

// A frame whose file opening takes a while, during which a tool prints
// more lines than the pane keeps.
class CBusyFrame : public CFakeMainFrame {
 public:
  bool OpenSourceAt(const std::string& path, int line, int column) override {
    places.push_back(path + ":" + std::to_string(line) + ":" + std::to_string(column));
    if (whileOpening) whileOpening();
    return true;
  }
  std::function<void()> whileOpening;
  std::vector<std::string> places;
};

class OutputPaneTest : public ::testing::Test {
 protected:
  static constexpr size_t kShownLineBytes = 300;

  OutputPaneTest()
      : m_feed({1u << 20, 20, 200, kShownLineBytes}),
        m_pane(new COutputViewBar(m_window.Get(), m_frame, m_feed)),
        m_source(m_folder.File("main.c", "int main(void)\n{\n    return 0;\n}\n")) {}

  std::string Diagnostic(int n) const {
    return "\"" + m_source + "\":" + std::to_string(n) + ":2: error E012 -- number " +
           std::to_string(n);
  }
  // Tool lines as they come, shown slice by slice as the idle time does.
  void Print(int from, int to) {
    for (int n = from; n <= to; ++n) m_feed.Push(Diagnostic(n));
    while (m_pane->ShowOutputSlice()) {}
  }
  int LineOf(const std::string& text) const {
    std::vector<std::string> lines = m_pane->Lines();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == text) return static_cast<int>(i);
    return -1;
  }

  CTestWindow m_window;
  CBusyFrame m_frame;
  COutputFeed m_feed;
  COutputViewBar* m_pane;
  CTempFolder m_folder;
  std::string m_source;
};

TEST_F(OutputPaneTest, KeepsTheNewestLinesBelowTheNotice) {
  Print(1, 50);
  std::vector<std::string> expected{COutputFeed::kDroppedLinesNotice};
  for (int n = 31; n <= 50; ++n) expected.push_back(Diagnostic(n));
  EXPECT_EQ(m_pane->Lines(), expected);
  // The text grows by nothing it does not show: no undo history is kept.
  EXPECT_FALSE(m_pane->GetCtrl()->CanUndo());
  m_pane->ClearOutput();
  Print(60, 60);
  EXPECT_EQ(m_pane->Lines(), std::vector<std::string>{Diagnostic(60)});
}

// The clicked line is selected once its file is open, though the lines above
// it went while the file opened; a clicked line that went itself is not.
TEST_F(OutputPaneTest, DoubleClickSelectsTheClickedLineAfterOlderLinesWent) {
  Print(1, 20);
  m_frame.whileOpening = [this] { Print(21, 25); };
  int clicked = LineOf(Diagnostic(18));
  ASSERT_GE(clicked, 0);
  m_pane->GoToErrorLine(m_pane->GetCtrl()->PositionFromLine(clicked) + 3);
  EXPECT_EQ(m_frame.places, std::vector<std::string>{m_source + ":18:2"});
  EXPECT_EQ(m_pane->GetCtrl()->GetSelectedText().ToStdString(), Diagnostic(18));

  m_frame.whileOpening = [this] { Print(26, 60); };
  clicked = LineOf(Diagnostic(10));
  ASSERT_GE(clicked, 0);
  m_pane->GoToErrorLine(m_pane->GetCtrl()->PositionFromLine(clicked));
  EXPECT_EQ(m_frame.places.back(), m_source + ":10:2");
  EXPECT_EQ(m_pane->GetCtrl()->GetSelectedText(), wxString());
}

// A diagnostic whose file name goes on beyond the part of the line shown
// opens its file: the jump reads the whole line, and selects it as shown.
TEST_F(OutputPaneTest, GoToErrorReadsTheWholeTextOfACutLine) {
  std::string folder;
  for (char c : {'p', 'q'}) {
    folder += std::string(200, c) + "/";
    ASSERT_EQ(::mkdir((m_folder.Path() + folder).c_str(), 0700), 0);
  }
  const std::string source = m_folder.File(folder + "deep.c", "int x;\n");
  ASSERT_GT(source.size(), kShownLineBytes);
  const std::string diagnostic = "\"" + source + "\":3:4: error E012 -- deep";
  m_feed.Push(diagnostic);
  while (m_pane->ShowOutputSlice()) {}
  ASSERT_EQ(m_pane->Lines(), std::vector<std::string>{ShownTextOf(diagnostic, kShownLineBytes)});
  m_pane->GoToErrorLine(5);
  EXPECT_EQ(m_frame.places, std::vector<std::string>{source + ":3:4"});
  EXPECT_EQ(m_pane->GetCtrl()->GetSelectedText().ToStdString(),
            ShownTextOf(diagnostic, kShownLineBytes));
}

// A double click opens the file the diagnostic names, whatever bytes its
// name holds: the compiler escapes them inside the quotes, and a file whose
// name is the text before an escaped quote is not the one opened.
TEST_F(OutputPaneTest, GoToErrorOpensTheFileOfANameHoldingQuotes) {
  ASSERT_EQ(::mkdir((m_folder.Path() + "p\":3:4: d").c_str(), 0700), 0);
  const std::string named = m_folder.File("p\":3:4: d/z.c", "int x;\n");
  m_folder.File("p\\", "a look-alike\n");
  m_feed.Push("\"" + m_folder.Path() + "p\\\":3:4: d/z.c\":1:5: syntax error S001 -- x");
  while (m_pane->ShowOutputSlice()) {}
  m_pane->GoToErrorLine(2);
  EXPECT_EQ(m_frame.places, std::vector<std::string>{named + ":1:5"});
}

}  // namespace
}  // namespace obrenta::testing
