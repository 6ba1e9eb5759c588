/*
 * Drives a real source editor control in a test window and reads its state back to check styling,
 * indentation, brace lighting, tags and searching. The fixture gives the control callbacks that
 * use the fixture's fields at the time of the call, so a test steers the project and the line
 * prompt by setting a field, even after set-up. Start puts a whole text in, and Type then adds one
 * character and runs the typing handler. The search tests use a subclass that counts failed
 * searches, with empty services.
 */
#include "ide/app/editor_ctrl.h"

#include <gtest/gtest.h>
#include <wx/fdrepdlg.h>
#include <wx/textctrl.h>

#include "ide/app/tests/editor_test_support.h"

namespace obrenta {
namespace {

using testing_support::CRecordingHost;
using testing_support::CTempFolder;
using testing_support::CTestWindow;

// Entries are in byte order, so LEDON stands before LedOff, while the completion test expects
// LedOff first. LedOn has two entries, and the earlier one, the prototype, carries no signature.
const char* const kTags =
    "!_TAG_FILE_FORMAT\t2\t/extended format/\n"
    "LEDON\tm.c\t3;\"\tkind:d\tline:3\n"
    "LedOff\tm.c\t8;\"\tkind:f\tline:8\tsignature:(void)\n"
    "LedOn\tm.h\t2;\"\tkind:p\tline:2\n"
    "LedOn\tm.c\t6;\"\tkind:f\tline:6\tsignature:(int level)\n"
    "main\tm.c\t12;\"\tkind:f\tline:12\tsignature:(void)\n";

// A control in a window of its own; with a project whose tags file is kTags
// when the fixture is asked for one.
class EditorTest : public ::testing::Test {
 protected:
  EditorTest() : m_project(m_host) {
    EditorServices services;
    services.currentProject = [this] { return m_withProject ? &m_project : nullptr; };
    services.keywordHelp = [this](const wxString& keyword) { m_helped.push_back(keyword); };
    // Takes the place of the line prompt: line comes in as the suggested number and goes out as
    // the answer, and an answer of 0 counts as Cancel.
    services.askLine = [this](int& line) {
      m_askedLine = line;
      line = m_answerLine;
      return m_answerLine > 0;
    };
    m_ctrl = new CSourceEditorCtrl(m_window.Get(), services);
    m_ctrl->SetUp();
  }

  // The tags file lies beside the project file under the same base name. Until the flag is set,
  // currentProject returns null.
  void UseProject() {
    m_project.Save(m_folder.Path() + "m.kprj");
    m_folder.File("m.tags", kTags);
    m_withProject = true;
  }

  // Puts text in the control with the caret at its end, as if typed so far.
  void Start(const wxString& text) {
    m_ctrl->SetText(text);
    // Scintilla styles text lazily, normally when it paints, so the whole text is styled here
    // before a test reads styles from it.
    m_ctrl->Colourise(0, -1);
    m_ctrl->GotoPos(m_ctrl->GetLength());
  }

  // Types one character at the caret.
  void Type(char ch) {
    // AddText raises no character-added event, so the handler is called directly, once the
    // character is in the text.
    m_ctrl->AddText(wxString(ch));
    m_ctrl->OnCharAdded(ch);
  }

  int CaretLineIndentation() { return m_ctrl->GetLineIndentation(m_ctrl->GetCurrentLine()); }

  CTestWindow m_window;
  // Must stay declared before m_project, whose constructor receives it.
  CRecordingHost m_host;
  CTempFolder m_folder;
  CPelmoraProject m_project;
  bool m_withProject = false;
  CSourceEditorCtrl* m_ctrl = nullptr;
  std::vector<wxString> m_helped;
  int m_askedLine = 0;
  int m_answerLine = 0;
};

TEST_F(EditorTest, SetUpGivesTheLanguageItsColours) {
  EXPECT_EQ(m_ctrl->GetLexer(), wxSTC_LEX_CPP);
  EXPECT_EQ(m_ctrl->StyleGetSize(wxSTC_STYLE_DEFAULT), 11);
  EXPECT_EQ(m_ctrl->StyleGetFaceName(wxSTC_C_IDENTIFIER), "Courier New");
  EXPECT_EQ(m_ctrl->StyleGetForeground(wxSTC_C_WORD), wxColour(0, 0, 192));
  EXPECT_TRUE(m_ctrl->StyleGetBold(wxSTC_C_WORD));
  EXPECT_EQ(m_ctrl->StyleGetForeground(wxSTC_C_COMMENTLINE), wxColour(0, 128, 0));
  EXPECT_EQ(m_ctrl->StyleGetForeground(wxSTC_C_STRING), wxColour(160, 0, 0));
  EXPECT_EQ(m_ctrl->StyleGetBackground(wxSTC_C_NUMBER), *wxWHITE);
  EXPECT_TRUE(m_ctrl->StyleGetBold(wxSTC_STYLE_BRACELIGHT));
  EXPECT_EQ(m_ctrl->GetIndent(), 4);
  EXPECT_TRUE(m_ctrl->GetUseTabs());
  EXPECT_EQ(m_ctrl->GetMarginType(2), wxSTC_MARGIN_SYMBOL);
  // The mask covers markers 25 to 31, which Scintilla uses for folding. With bit 31 set the
  // returned int is negative, hence the cast.
  EXPECT_EQ(static_cast<unsigned>(m_ctrl->GetMarginMask(2)), 0xFE000000u);

  // Offsets run through the whole text: 17 is the second slash, and 24 the opening quote after the
  // line break at 23.
  Start("far int x = 12; // note\n\"s\" while");
  EXPECT_EQ(m_ctrl->GetStyleAt(0), wxSTC_C_WORD);  // far
  EXPECT_EQ(m_ctrl->GetStyleAt(4), wxSTC_C_WORD);  // int
  EXPECT_EQ(m_ctrl->GetStyleAt(8), wxSTC_C_IDENTIFIER);
  EXPECT_EQ(m_ctrl->GetStyleAt(12), wxSTC_C_NUMBER);
  EXPECT_EQ(m_ctrl->GetStyleAt(17), wxSTC_C_COMMENTLINE);
  EXPECT_EQ(m_ctrl->GetStyleAt(24), wxSTC_C_STRING);
  EXPECT_EQ(m_ctrl->GetStyleAt(28), wxSTC_C_WORD);  // while
}

// Both spaces around the block comment are kept, so two remain before y. A limit of -1 takes the
// whole line; 3 stops after "x =".
TEST_F(EditorTest, CodeOfALineLeavesCommentsOut) {
  Start("x = 1; /* { */ y; // }\n");
  EXPECT_EQ(m_ctrl->GetLineCode(0, -1), "x = 1;  y; ");
  EXPECT_EQ(m_ctrl->GetLineCode(0, 3), "x =");
}

struct IndentCase {
  const char* name;
  const char* before;  // the text up to the caret
  char typed;
  int expected;  // indentation of the caret's line afterwards
};

class EditorIndentTest : public EditorTest, public ::testing::WithParamInterface<IndentCase> {};

TEST_P(EditorIndentTest, TypingIndentsTheLine) {
  const IndentCase& c = GetParam();
  Start(c.before);
  Type(c.typed);
  EXPECT_EQ(CaretLineIndentation(), c.expected);
  EXPECT_EQ(m_ctrl->GetCurrentPos(), m_ctrl->GetLineEndPosition(m_ctrl->GetCurrentLine()));
}

// Enter takes the innermost open block's indent plus 4: after the brace on a line at 4 it gives 8,
// and in f's body it gives 4 even after a line at 8. With no open block the previous indent is
// rounded down, 6 to 4. A closing brace moves when it is alone on its line and has a match, so 8
// becomes 4, the indent of the if line. An opening brace goes from 0 to 4 inside f's block and
// stays put at top level.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorIndentTest,
    ::testing::Values(
        IndentCase{"EnterAfterOpeningBrace", "void f()\n{\n\tif (x) {", '\n', 8},
        IndentCase{"EnterAfterClosedBlock", "void f()\n{\n\tif (x) {\n\t\ty();\n\t}", '\n', 4},
        IndentCase{"EnterAfterLastBlock", "void f()\n{\n\ty();\n}", '\n', 0},
        IndentCase{"EnterWithoutBraceKeepsRoundedIndent", "      x = 1;", '\n', 4},
        IndentCase{"EnterInsideBlockAfterStatement", "void f()\n{\n\t\tx = 1;", '\n', 4},
        IndentCase{"ClosingBraceAloneTakesItsBlocksIndent",
                   "void f()\n{\n\tif (x) {\n\t\ty();\n\t\t", '}', 4},
        IndentCase{"ClosingBraceAfterCodeKeepsIndent", "void f()\n{\n\t\t\tx = 1; ", '}', 12},
        IndentCase{"ClosingBraceWithoutMatchKeepsIndent", "\tx;\n\t\t", '}', 8},
        IndentCase{"OpeningBraceIndentsUnderItsParent", "void f()\n{\n\tif (x)\n", '{', 4},
        IndentCase{"OpeningBraceAtTopLevelStays", "void f()\n  ", '{', 2}),
    [](const ::testing::TestParamInfo<IndentCase>& info) { return std::string(info.param.name); });

// The round brackets are at 1 and 6, the square ones at 3 and 5. The caret at 7 finds the brace
// before it, at 3 the one after it, and in both pairs first is the lower position.
TEST_F(EditorTest, BraceLightPairsTheBraceBesideTheCaret) {
  Start("f(a[1]) + g");
  m_ctrl->Colourise(0, -1);
  m_ctrl->GotoPos(7);  // between ")" and " "
  auto light = m_ctrl->BraceLightAtCaret();
  EXPECT_EQ(light.kind, CSourceEditorCtrl::BraceLight::Pair);
  EXPECT_EQ(light.first, 1);
  EXPECT_EQ(light.second, 6);

  m_ctrl->GotoPos(3);  // before "[": the brace at the caret
  light = m_ctrl->BraceLightAtCaret();
  EXPECT_EQ(light.kind, CSourceEditorCtrl::BraceLight::Pair);
  EXPECT_EQ(light.first, 3);
  EXPECT_EQ(light.second, 5);

  // The result depends on the call before: leaving a brace reports Cleared, and the next place
  // without a brace reports Unchanged, so the order of these checks matters.
  m_ctrl->GotoPos(9);
  EXPECT_EQ(m_ctrl->BraceLightAtCaret().kind, CSourceEditorCtrl::BraceLight::Cleared);
  m_ctrl->GotoPos(m_ctrl->GetLength());
  EXPECT_EQ(m_ctrl->BraceLightAtCaret().kind, CSourceEditorCtrl::BraceLight::Unchanged);

  Start("x = (1;");
  m_ctrl->GotoPos(5);
  light = m_ctrl->BraceLightAtCaret();
  EXPECT_EQ(light.kind, CSourceEditorCtrl::BraceLight::Bad);
  EXPECT_EQ(light.first, 4);
}

TEST_F(EditorTest, LineNumberMarginGrowsWithTheLineCount) {
  // Measured in the control's own line number style, so the expected widths follow the font: 9
  // lines need one digit, 10 lines two.
  int digit = m_ctrl->TextWidth(wxSTC_STYLE_LINENUMBER, "9");
  Start("1\n2\n3\n4\n5\n6\n7\n8\n9");
  EXPECT_EQ(m_ctrl->GetMarginWidth(0), digit + 4);
  m_ctrl->AppendText("\n10");
  EXPECT_EQ(m_ctrl->GetMarginWidth(0), 2 * digit + 4);
}

TEST_F(EditorTest, GoToLineCountsFromOne) {
  Start("a\nb\nc\nd\ne\nf");
  // Position 2 is on line index 1, offered to the user as 2; the answer 5 leads to index 4. The
  // status text at the end shows that index as it is, 4 and not 5.
  m_ctrl->GotoPos(2);
  m_answerLine = 5;
  m_ctrl->GoToLineDialog();
  EXPECT_EQ(m_askedLine, 2);
  EXPECT_EQ(m_ctrl->GetCurrentLine(), 4);
  m_answerLine = 0;  // Cancel
  m_ctrl->GoToLineDialog();
  EXPECT_EQ(m_ctrl->GetCurrentLine(), 4);
  EXPECT_EQ(m_ctrl->CaretStatusText(), "Line: 4, Col: 0");
}

TEST_F(EditorTest, IndentCommandsMoveEverySelectedLine) {
  Start("a\n\tb\nc\nd");
  m_ctrl->SetSelection(0, m_ctrl->PositionFromLine(2) + 1);
  m_ctrl->ChangeSelectionIndent(1);
  EXPECT_EQ(m_ctrl->GetLineIndentation(0), 4);
  EXPECT_EQ(m_ctrl->GetLineIndentation(1), 8);
  EXPECT_EQ(m_ctrl->GetLineIndentation(2), 4);
  EXPECT_EQ(m_ctrl->GetLineIndentation(3), 0);

  m_ctrl->GotoPos(m_ctrl->GetLength());
  m_ctrl->ChangeSelectionIndent(-1);
  EXPECT_EQ(m_ctrl->GetLineIndentation(3), 0);
}

TEST_F(EditorTest, BreakpointTogglesOnTheCaretsLine) {
  Start("a\nb");
  m_ctrl->ToggleBreakpoint();
  // MarkerGet returns a bit set; masking with 1 tests marker number 0 and ignores others on the
  // line.
  EXPECT_EQ(m_ctrl->MarkerGet(1) & 1, 1);
  m_ctrl->ToggleBreakpoint();
  EXPECT_EQ(m_ctrl->MarkerGet(1) & 1, 0);
}

TEST_F(EditorTest, CompletionListComesFromTheTagsFile) {
  UseProject();
  EXPECT_TRUE(m_ctrl->CanUseTags());
  Start("x = le");
  m_ctrl->AutoComplete();
  ASSERT_TRUE(m_ctrl->AutoCompActive());
  EXPECT_EQ(m_ctrl->AutoCompGetCurrentText(), "LedOff");  // LedOff, LEDON, LedOn
  m_ctrl->AutoCompCancel();

  Start("x = zz");
  m_ctrl->AutoComplete();
  EXPECT_FALSE(m_ctrl->AutoCompActive());
}

TEST_F(EditorTest, NoProjectNoCompletionAndNoTags) {
  EXPECT_FALSE(m_ctrl->CanUseTags());
  Start("Le");
  m_ctrl->AutoComplete();
  EXPECT_FALSE(m_ctrl->AutoCompActive());
  m_withProject = true;  // a project whose tags file was not written yet
  EXPECT_FALSE(m_ctrl->CanUseTags());
}

TEST_F(EditorTest, OpeningBracketShowsTheSignatureAndClosingBracketHidesIt) {
  UseProject();
  Start("x = LedOn");
  // The name before the bracket decides whether a tip appears: LedOn has a signature in the tags,
  // from its definition, and Unknown has no entry.
  Type('(');
  ASSERT_TRUE(m_ctrl->CallTipActive());
  EXPECT_EQ(m_ctrl->GetCurrentPos(), m_ctrl->GetLength());
  Type(')');
  EXPECT_FALSE(m_ctrl->CallTipActive());

  Start("x = Unknown");
  Type('(');
  EXPECT_FALSE(m_ctrl->CallTipActive());
}

TEST_F(EditorTest, HelpKeywordIsTheSelectionOrTheWordAtTheCaret) {
  Start("\twhile (x) y();");
  m_ctrl->GotoPos(3);
  EXPECT_EQ(m_ctrl->HelpKeyword(), "while");
  m_ctrl->SetSelection(9, 14);
  EXPECT_EQ(m_ctrl->HelpKeyword(), ") y()");
}

class CountingEditor : public CSourceEditorCtrl {
 public:
  using CSourceEditorCtrl::CSourceEditorCtrl;
  void OnSearchFailed() override { ++failures; }
  int failures = 0;
};

TEST(EditorSearchTest, FindBoxSearchesForwardIgnoringCase) {
  CTestWindow window;
  auto* ctrl = new CountingEditor(window.Get(), EditorServices{});
  ctrl->SetUp();
  ctrl->SetText("led x LED y Led");
  // The match at 0 starts before the caret, so the hits are at 6 and then 12. The third search
  // fails without wrapping round to 0.
  ctrl->GotoPos(1);
  EXPECT_TRUE(ctrl->FindFromBox("Led"));
  EXPECT_EQ(ctrl->GetSelectionStart(), 6);
  EXPECT_TRUE(ctrl->FindFromBox("Led"));
  EXPECT_EQ(ctrl->GetSelectionStart(), 12);
  EXPECT_FALSE(ctrl->FindFromBox("Led"));
  EXPECT_EQ(ctrl->failures, 1);
  // An empty text finds nothing but doesn't count as a failed search, so the hook isn't called.
  EXPECT_FALSE(ctrl->FindFromBox(""));
  EXPECT_EQ(ctrl->failures, 1);

  // Next Word takes the selection as the search text; Previous goes back.
  ctrl->SetSelection(6, 9);
  EXPECT_TRUE(ctrl->FindWord(true));
  EXPECT_EQ(ctrl->SearchText(), "LED");
  EXPECT_EQ(ctrl->GetSelectionStart(), 12);
  EXPECT_TRUE(ctrl->FindNext(false));
  EXPECT_EQ(ctrl->GetSelectionStart(), 6);
}

// The Find and Replace dialogs search and replace in their control: their
// buttons are pressed as the user presses them.
TEST(EditorSearchTest, FindAndReplaceDialogsSearchAndReplaceInTheControl) {
  CTestWindow window;
  auto* ctrl = new CountingEditor(window.Get(), EditorServices{});
  ctrl->SetUp();
  ctrl->SetText("led x LED y led");
  // The click is handled before the call returns, with no event loop. The dialog is fetched anew
  // at each press because Cancel ends it.
  auto press = [ctrl](int button) {
    wxCommandEvent click(wxEVT_BUTTON, button);
    click.SetEventObject(ctrl->FindDialog()->FindWindow(button));
    ctrl->FindDialog()->GetEventHandler()->ProcessEvent(click);
  };
  // The text boxes of a dialog: what to find, then what to put in its place.
  auto boxes = [ctrl] {
    std::vector<wxTextCtrl*> found;
    for (wxWindow* child : ctrl->FindDialog()->GetChildren())
      if (auto* box = dynamic_cast<wxTextCtrl*>(child)) found.push_back(box);
    return found;
  };
  ctrl->GotoPos(0);
  ctrl->ShowFindDialog(false);
  ASSERT_NE(ctrl->FindDialog(), nullptr);
  // The Find button follows the text typed, with no idle time between: a
  // Return typed at once must reach it.
  wxWindow* find = ctrl->FindDialog()->FindWindow(wxID_FIND);
  EXPECT_FALSE(find->IsEnabled());
  // SetValue sends a text event as typing does, which lets the button follow at once; ChangeValue,
  // used further down, sends none.
  boxes().front()->SetValue("led");
  EXPECT_TRUE(find->IsEnabled());
  press(wxID_FIND);  // forward from the caret, case ignored
  EXPECT_EQ(ctrl->GetSelectionStart(), 0);
  EXPECT_EQ(ctrl->GetSelectionEnd(), 3);
  press(wxID_FIND);
  EXPECT_EQ(ctrl->GetSelectionStart(), 6);
  EXPECT_EQ(ctrl->SearchText(), "led");  // F3 goes on from here
  press(wxID_CANCEL);
  EXPECT_EQ(ctrl->FindDialog(), nullptr);

  ctrl->SetSelection(0, 3);  // the selection is what the dialog searches for
  ctrl->ShowFindDialog(true);
  ASSERT_EQ(boxes().size(), 2u);
  EXPECT_EQ(boxes().front()->GetValue(), "led");
  boxes().back()->ChangeValue("pin");
  press(wxID_REPLACE);  // the selected match goes, the next one is selected
  EXPECT_EQ(ctrl->GetText(), "pin x LED y led");
  EXPECT_EQ(ctrl->GetSelectionStart(), 6);
  // The replacements have the same length as what they replace, so the later matches stay at 6 and
  // 12.
  boxes().back()->ChangeValue("out");
  press(wxID_REPLACE_ALL);
  EXPECT_EQ(ctrl->GetText(), "pin x out y out");
  EXPECT_EQ(ctrl->failures, 0);
  press(wxID_REPLACE_ALL);  // nothing is left to replace: the failure hook
  EXPECT_EQ(ctrl->GetText(), "pin x out y out");
  EXPECT_EQ(ctrl->failures, 1);
  press(wxID_CANCEL);
}

}  // namespace
}  // namespace obrenta
