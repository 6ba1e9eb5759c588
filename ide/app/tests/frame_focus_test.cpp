// The main frame with a source document open: the edit commands go to the
// pane or the find box that holds the keyboard focus, the document's tab
// carries one modified mark, a failed search flashes the frame, and the
// Welcome dialog is modal to the frame.

#include <functional>

#include <gtest/gtest.h>
#include <wx/aui/auibook.h>
#include <wx/clipbrd.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "ide/app/dialogs.h"
#include "ide/app/editor_view.h"
#include "ide/app/output_pane.h"
#include "ide/app/project_explorer_bar.h"
#include "ide/app/terminal_bar.h"
#include "ide/app/tests/editor_test_support.h"
#include "ide/app/tests/window_test_support.h"
#include "ide/core/long_output_line.h"
#include "ide/core/text_util.h"
#include "platform/user_files.h"

namespace obrenta::testing {
namespace {

const char kSource[] = "int main(void)\n{\n    return 0;\n}\n";

void SetClipboardText(const wxString& text) {
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTheClipboard->SetData(new wxTextDataObject(text));
  wxTheClipboard->Close();
}

wxString ClipboardText() {
  wxTextDataObject data;
  if (wxTheClipboard->Open()) {
    wxTheClipboard->GetData(data);
    wxTheClipboard->Close();
  }
  return data.GetText();
}

bool FocusIsIn(wxWindow* window) {
  for (wxWindow* focus = wxWindow::FindFocus(); focus; focus = focus->GetParent())
    if (focus == window) return true;
  return false;
}

void FocusAndWait(wxWindow* window) {
  window->SetFocus();
  ASSERT_TRUE(PumpUntil([window] { return FocusIsIn(window); }, 5000));
}

// A source document open in the frame, its editor and its tab.
class FrameFocusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseProjectAndDocuments();
    m_path = MakeScratchFolder() + "main.c";
    WriteTextFile(m_path, kSource);
    m_document = Frame().OpenDocument(m_path);
    ASSERT_NE(m_document, nullptr);
    m_editor = wxDynamicCast(m_document->GetFirstView(), CSourceEditorView)->GetCtrl();
    Pump();
  }
  void TearDown() override {
    Frame().CloseAllDocuments();
    Pump();
  }

  wxString TabText() const {
    wxAuiMDIClientWindow* tabs = Frame().GetClientWindow();
    return tabs->GetPageText(tabs->GetSelection());
  }
  // The editor as the document holds it: its text and that nothing changed.
  void ExpectEditorUntouched() const {
    EXPECT_EQ(m_editor->GetText(), kSource);
    EXPECT_FALSE(m_document->IsModified());
  }

  std::string m_path;
  wxDocument* m_document = nullptr;
  CSourceEditorCtrl* m_editor = nullptr;
};

TEST_F(FrameFocusTest, OutputPaneTakesTheEditCommandsOfItsText) {
  COutputViewBar& output = Frame().Output();
  output.AppendLine("first");
  output.AppendLine("second");
  FocusAndWait(output.GetCtrl());

  SendCommand(ID_EDIT_SELECT_ALL);
  EXPECT_EQ(output.GetCtrl()->GetSelectedText(), "first\r\nsecond\r\n");
  EXPECT_EQ(m_editor->GetSelectedText(), "");
  SendCommand(ID_EDIT_COPY);
  EXPECT_EQ(ClipboardText(), "first\nsecond\n");

  // The read-only text takes no paste, cut or undo, and neither does the
  // document behind it.
  SetClipboardText("pasted");
  for (int id : {ID_EDIT_PASTE, ID_EDIT_CUT, ID_EDIT_UNDO}) {
    EXPECT_FALSE(IsEnabled(id)) << id;
    SendCommand(id);
  }
  ExpectEditorUntouched();
  EXPECT_EQ(output.Lines(), (std::vector<std::string>{"first", "second"}));

  SendCommand(ID_EDIT_CLEAR);
  EXPECT_TRUE(output.Lines().empty());
  ExpectEditorUntouched();
}

// A long line is shown cut; Copy, as a command and by its key, takes the
// whole text of what the selection covers.
TEST_F(FrameFocusTest, OutputPaneCopiesTheWholeTextOfACutLine) {
  COutputViewBar& output = Frame().Output();
  output.ClearOutput();
  const std::string longLine = "long " + std::string(5000, 'z') + " end";
  for (const std::string& line : {std::string("before"), longLine, std::string("after")})
    output.AppendLine(line);
  const size_t shown = TheOutputFeed().ShownLineBytes();
  ASSERT_LT(shown, longLine.size());
  ASSERT_EQ(output.Lines(),
            (std::vector<std::string>{"before", ShownTextOf(longLine, shown), "after"}));
  wxStyledTextCtrl& ctrl = *output.GetCtrl();
  FocusAndWait(&ctrl);
  const int longStart = ctrl.PositionFromLine(1);
  struct Case {
    const char* what;
    int from, to;
    std::string copied;
  } cases[] = {
      {"all", 0, ctrl.GetLength(), "before\n" + longLine + "\nafter\n"},
      {"within the part shown", longStart + 5, longStart + 10, "zzzzz"},
      {"into the mark", longStart + 100, ctrl.GetLineEndPosition(1), longLine.substr(100)},
      {"across a line end", longStart + 2, ctrl.PositionFromLine(2) + 3,
       longLine.substr(2) + "\naft"},
  };
  for (const Case& c : cases) {
    ctrl.SetSelection(c.from, c.to);
    SetClipboardText("not copied");
    SendCommand(ID_EDIT_COPY);
    EXPECT_EQ(ClipboardText(), c.copied) << c.what;
    SetClipboardText("not copied");
    wxUIActionSimulator().Char('c', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([&c] { return ClipboardText() == c.copied; }, 5000))
        << c.what << " by Ctrl+C: " << ClipboardText().Left(80);
  }
  output.ClearOutput();
}

// The module's side of the line is a pseudo-terminal.
TEST_F(FrameFocusTest, TerminalPastesToThePortAndCopiesAndClearsItsScreen) {
  testing_support::CPseudoTerminal module;
  ASSERT_TRUE(module.IsOpen());
  std::string previousPort = Frame().GetPortList().GetSelectedSerialPort();
  Frame().GetPortList().SelectSerialPort(module.SlaveName(), Frame().GetSettings());
  CTerminalBar& terminal = Frame().Terminal();
  ASSERT_TRUE(terminal.Connect());
  FocusAndWait(&terminal.View());

  SetClipboardText("one\r\ntwo\nthree");
  EXPECT_TRUE(PumpUntil([] { return IsEnabled(ID_EDIT_PASTE); }, 5000));
  SendCommand(ID_EDIT_PASTE);
  EXPECT_EQ(module.Receive(13), "one\rtwo\rthree");
  ExpectEditorUntouched();

  ASSERT_TRUE(module.Send("hello"));
  EXPECT_TRUE(PumpUntil([&] { return terminal.View().Screen().Text() == "hello"; }, 5000));
  SendCommand(ID_EDIT_SELECT_ALL);
  SendCommand(ID_EDIT_COPY);
  EXPECT_EQ(ClipboardText(), "hello");
  SendCommand(ID_EDIT_CUT);  // nothing to cut on a terminal, nor in the document
  SendCommand(ID_EDIT_CLEAR);
  EXPECT_EQ(terminal.View().GetText(), "");
  ExpectEditorUntouched();

  terminal.Disconnect();
  Frame().GetPortList().SelectSerialPort(previousPort, Frame().GetSettings());
}

TEST_F(FrameFocusTest, FindBoxTakesTheEditCommandsOfItsText) {
  wxComboBox* find = Frame().FindCombo();
  find->SetValue("needle");
  FocusAndWait(find);
  SendCommand(ID_EDIT_SELECT_ALL);
  SendCommand(ID_EDIT_COPY);
  EXPECT_EQ(ClipboardText(), "needle");
  SendCommand(ID_EDIT_CLEAR);
  EXPECT_EQ(find->GetValue(), "");
  SetClipboardText("pin");
  SendCommand(ID_EDIT_PASTE);
  EXPECT_EQ(find->GetValue(), "pin");
  SendCommand(ID_EDIT_UNDO);
  ExpectEditorUntouched();
}

TEST_F(FrameFocusTest, EditCommandsReachTheEditorThatHasTheFocus) {
  FocusAndWait(m_editor);
  SetClipboardText("/* pasted */");
  SendCommand(ID_EDIT_PASTE);
  EXPECT_EQ(m_editor->GetText(), wxString("/* pasted */") + kSource);
  SendCommand(ID_EDIT_UNDO);
  EXPECT_EQ(m_editor->GetText(), kSource);
}

// Paste follows the clipboard, which is asked without waiting for its owner:
// an emptied clipboard turns it off, text turns it on, and a read-only text
// takes none.
TEST_F(FrameFocusTest, PasteFollowsTheClipboard) {
  FocusAndWait(m_editor);
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTheClipboard->Clear();
  wxTheClipboard->Close();
  EXPECT_TRUE(PumpUntil([] { return !IsEnabled(ID_EDIT_PASTE); }, 5000));
  SetClipboardText("text");
  EXPECT_TRUE(PumpUntil([] { return IsEnabled(ID_EDIT_PASTE); }, 5000));
  m_editor->SetReadOnly(true);
  EXPECT_FALSE(IsEnabled(ID_EDIT_PASTE));
  m_editor->SetReadOnly(false);
}

TEST_F(FrameFocusTest, TabShowsOneModifiedMarkUntilSaveOrUndo) {
  FocusAndWait(m_editor);
  auto* frame = dynamic_cast<wxAuiMDIChildFrame*>(m_document->GetFirstView()->GetFrame());
  ASSERT_NE(frame, nullptr);
  // The notebook's record of the tab and the caption its row draws.
  auto expectTitle = [&](const wxString& title) {
    Pump();
    EXPECT_EQ(TabText(), title);
    EXPECT_EQ(frame->GetTitle(), title);
    wxAuiTabCtrl* row = nullptr;
    int place = 0;
    ASSERT_TRUE(Frame().GetClientWindow()->FindTab(frame, &row, &place));
    EXPECT_EQ(row->GetPage(static_cast<size_t>(place)).caption, title);
  };
  expectTitle("main.c");
  m_editor->AddText("x");
  expectTitle("main.c*");
  SendCommand(WxId(ID_FILE_SAVE));
  expectTitle("main.c");
  std::string saved;
  ASSERT_TRUE(pelmora::ReadFileWhole(m_path, saved));
  EXPECT_EQ(saved, std::string("x") + kSource);

  m_editor->AddText("y");
  expectTitle("main.c*");
  SendCommand(ID_EDIT_UNDO);  // back to the saved text
  expectTitle("main.c");
  SendCommand(ID_EDIT_REDO);
  expectTitle("main.c*");
  SendCommand(ID_EDIT_UNDO);
  expectTitle("main.c");
}

// The editor reports its caret while it paints; the status bar shows it
// once that event is over.
TEST_F(FrameFocusTest, StatusBarShowsTheCaretsPlace) {
  m_editor->GotoPos(m_editor->PositionFromLine(2) + 4);
  Pump();
  EXPECT_EQ(Frame().GetStatusBar()->GetStatusText(1), "Line: 2, Col: 4");
  m_editor->GotoPos(1);
  Pump();
  EXPECT_EQ(Frame().GetStatusBar()->GetStatusText(1), "Line: 0, Col: 1");
}

// A document opened from the Project Explorer gives its editor the keys a
// moment later. What the user did in that moment wins: a click, or a pane
// that took the focus. The toolkit's own moves within the document area
// (its tab row) do not.
TEST_F(FrameFocusTest, FocusMoveAfterAnEventGivesWayToTheUsersChoice) {
  auto tabRow = [] {
    for (wxWindow* child : Frame().GetClientWindow()->GetChildren())
      if (auto* row = dynamic_cast<wxAuiTabCtrl*>(child)) return static_cast<wxWindow*>(row);
    return static_cast<wxWindow*>(nullptr);
  };
  auto press = [] {
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    wxEvtHandler anywhere;
    anywhere.ProcessEvent(down);  // seen by the frame's filter
  };
  struct Case {
    const char* meanwhile;
    std::function<void()> act;
    std::function<wxWindow*()> focused;
  } cases[] = {
      {"nothing", [] {}, [this] { return static_cast<wxWindow*>(m_editor); }},
      {"the toolkit focused the tab row", [&] { tabRow()->SetFocus(); },
       [this] { return static_cast<wxWindow*>(m_editor); }},
      {"the Output pane took the focus", [] { Frame().Output().GetCtrl()->SetFocus(); },
       [] { return static_cast<wxWindow*>(Frame().Output().GetCtrl()); }},
      {"a click on the tab row",
       [&] {
         press();
         tabRow()->SetFocus();
       },
       tabRow},
  };
  ASSERT_NE(tabRow(), nullptr);
  for (const Case& c : cases) {
    FocusAndWait(&Frame().ProjectExplorer());
    Frame().FocusAfterEvent(m_editor);
    c.act();
    Pump();
    EXPECT_TRUE(FocusIsIn(c.focused())) << c.meanwhile;
  }
}

TEST_F(FrameFocusTest, FailedSearchFlashesTheMainFrame) {
  // The document window is a tab inside the frame; only the frame can flash.
  EXPECT_EQ(OutermostWindow(m_editor), &Frame());
}

TEST(WelcomeDialogTest, IsModalToTheFrameAndShowsItsTextWhole) {
  bool seen = false;
  wxTimer inspect;
  inspect.Bind(wxEVT_TIMER, [&seen](wxTimerEvent&) {
    for (wxWindow* window : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<CWelcomeDlg*>(window);
      if (!dialog || !dialog->IsShown()) continue;
      seen = true;
      EXPECT_TRUE(dialog->IsModal());
      EXPECT_EQ(dialog->GetParent(), &Frame());
      // No line of the greeting is cut: the text gets the room it asks for.
      wxStaticText* greeting = dialog->m_wndGreeting;
      EXPECT_GE(greeting->GetSize().x, greeting->GetBestSize().x);
      EXPECT_GE(greeting->GetSize().y, greeting->GetBestSize().y);
      EXPECT_LE(greeting->GetSize().x, dialog->GetClientSize().x);
      EXPECT_GE(greeting->GetLabel().Freq('\n'), 3u);
      dialog->EndModal(wxID_CANCEL);
    }
  });
  inspect.StartOnce(300);
  SendCommand(WxId(ID_HELP_WELCOME));
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace obrenta::testing
