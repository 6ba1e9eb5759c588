// The frame's tools and window management for real: user tools, pane
// navigation, the Windows dialog, tab groups, printing set-up, dropped files,
// toolbars and the keeping of all of it across a restart.
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <wx/timer.h>
#include <wx/display.h>
#include <wx/uiaction.h>

#include "ide/app/customize_dialog.h"
#include "ide/app/editor_ctrl.h"
#include "ide/app/editor_view.h"
#include "ide/app/full_screen_bar.h"
#include "ide/app/goto_line_dlg.h"
#include "ide/app/output_pane.h"
#include "ide/app/project_explorer_bar.h"
#include "ide/app/tab_groups.h"
#include "ide/app/terminal_bar.h"
#include "ide/app/tests/window_test_support.h"
#include "ide/app/windows_dialog.h"
#include "test_support/child_process.h"
#include "ide/core/frame_layout.h"

namespace obrenta::testing {
namespace {

// Tests built on this fixture begin with no project and no documents. TearDown closes documents
// only, so a project opened by a test stays until the next SetUp. Other changes to the frame, such
// as user tools, hidden panes or its size, are not undone here, and a test that makes them has to
// put them back itself.
class FrameFeaturesTest : public ::testing::Test {
 protected:
  void SetUp() override { CloseProjectAndDocuments(); }
  void TearDown() override {
    // Closing can leave events and window deletions pending, so they are pumped through before the
    // next test starts.
    Frame().CloseAllDocuments();
    Pump();
  }
  // A source file in a scratch folder, opened as a document.
  static std::string OpenScratchSource(const std::string& name) {
    // The name is appended directly, so the scratch folder's path has to end with a slash.
    std::string path = MakeScratchFolder() + name;
    WriteTextFile(path, "int x;\n");
    // EXPECT is used because an ASSERT macro returns without a value, which does not compile in a
    // function returning a string.
    EXPECT_NE(Frame().OpenDocument(path), nullptr);
    Pump();
    return path;
  }
};

TEST_F(FrameFeaturesTest, UserToolRunsForTheActiveDocumentAndItsOutputReachesTheOutputPane) {
  std::string path = OpenScratchSource("blink.c");
  // Cut before the last slash, so "/tmp/x/blink.c" gives "/tmp/x", without the trailing slash,
  // which is the form pwd prints.
  std::string folder = path.substr(0, path.rfind('/'));
  std::vector<UserTool> saved = Frame().UserTools();
  // The fields are the menu label, the command, its arguments and the folder to run it in. For
  // blink.c the two macros side by side expand to "blink.c".
  Frame().SetUserTools({{"&Echo", "echo", "tool-says $(ItemFilename)$(ItemExtension)", ""},
                        {"&Where", "pwd", "", "$(ItemDirectory)"}});
  wxMenuItem* item = Frame().GetMenuBar()->FindItem(WxId(ID_USER_TOOL_FIRST));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetItemLabel(), "&Echo");
  // Two tools take the first two ids. The id after them must be free, so an item left in the menu
  // from a longer list would fail here.
  EXPECT_EQ(Frame().GetMenuBar()->FindItem(WxId(ID_USER_TOOL_FIRST + 2)), nullptr);
  SendCommand(WxId(ID_USER_TOOL_FIRST));
  // The tool runs as a separate process and its output arrives later through events, so the test
  // has to keep pumping until the text is there or the time is up.
  EXPECT_TRUE(PumpUntil([] { return OutputHas("tool-says blink.c"); }, 10000));
  SendCommand(WxId(ID_USER_TOOL_FIRST + 1));
  // The second tool prints its working directory, which shows that the folder field was expanded
  // and used.
  EXPECT_TRUE(PumpUntil([&] { return OutputHas(folder); }, 10000));
  Frame().SetUserTools(saved);
}

TEST_F(FrameFeaturesTest, DefaultUserToolsFillTheToolsMenu) {
  // A fatal check, because the next line reads index 2 and would run past the end of a shorter
  // list.
  ASSERT_GE(Frame().UserTools().size(), 4u);
  EXPECT_EQ(Frame().UserTools()[2].name, "&Windows Explorer");
  EXPECT_NE(Frame().GetMenuBar()->FindItem(WxId(ID_USER_TOOL_FIRST + 3)), nullptr);
}

// The window that holds the keyboard focus, as one of the panes, the
// document area, or none.
wxWindow* FocusArea() {
  // The focus usually lies on a child inside a pane, so the search climbs from the focused window
  // through its parents until it meets a known area. With no focused window in the program the
  // loop does not run and the result is null.
  for (wxWindow* window = wxWindow::FindFocus(); window; window = window->GetParent())
    if (window == &Frame().Output() || window == &Frame().Terminal() ||
        window == &Frame().ProjectExplorer() || window == Frame().GetClientWindow())
      return window;
  return nullptr;
}

TEST_F(FrameFeaturesTest, F6AndShiftF6CycleTheEditorAndThePanes) {
  OpenScratchSource("cycle.c");
  // The simulator sends key presses through the window system, so the frame has to be in front to
  // receive them.
  Frame().Raise();
  auto* view = dynamic_cast<CSourceEditorView*>(Frame().GetDocumentManager()->GetCurrentView());
  ASSERT_NE(view, nullptr);
  view->GetCtrl()->SetFocus();
  // The first F6 steps from wherever the focus is, so the editor must really hold it before any
  // key is sent.
  ASSERT_TRUE(PumpUntil([] { return FocusArea() == Frame().GetClientWindow(); }, 3000));
  wxUIActionSimulator keys;
  // The order F6 follows when it starts from the editor. The document area comes last, which also
  // checks that the cycle wraps round.
  const std::vector<wxWindow*> order{&Frame().ProjectExplorer(), &Frame().Output(),
                                     &Frame().Terminal(), Frame().GetClientWindow()};
  for (wxWindow* expected : order) {
    keys.Char(WXK_F6);
    // Each step waits for the focus to arrive before the next key goes out, since a key sent too
    // early would step from the old area.
    EXPECT_TRUE(PumpUntil([expected] { return FocusArea() == expected; }, 3000))
        << expected->GetName();
  }
  // The focus is back in the document area, so one step backwards must reach the Terminal, the
  // last pane of the forward order.
  keys.Char(WXK_F6, wxMOD_SHIFT);
  EXPECT_TRUE(PumpUntil([] { return FocusArea() == &Frame().Terminal(); }, 3000));
  // A hidden pane is left out.
  Frame().ShowPane(&Frame().Output(), false);
  // Output stands between the Project Explorer and the Terminal. Starting from the Terminal with
  // Output hidden, the step back has to skip it and land on the Project Explorer.
  Frame().Terminal().SetFocus();
  ASSERT_TRUE(PumpUntil([] { return FocusArea() == &Frame().Terminal(); }, 3000));
  SendCommand(WxId(ID_PREV_PANE));
  EXPECT_TRUE(PumpUntil([] { return FocusArea() == &Frame().ProjectExplorer(); }, 3000));
  // Pane visibility belongs to the frame and outlasts the test, so the pane is shown again.
  Frame().ShowPane(&Frame().Output(), true);
}

TEST_F(FrameFeaturesTest, CaptionShowsTheActiveDocument) {
  // SetUp has closed all documents, so the title has no document part.
  EXPECT_EQ(Frame().GetTitle(), "Pelmora IDE");
  OpenScratchSource("caption.c");
  EXPECT_EQ(Frame().GetTitle(), "Pelmora IDE - caption.c");
}

TEST_F(FrameFeaturesTest, WindowsCommandOpensTheDialog) {
  OpenScratchSource("listed.c");
  // The canceller has to exist before the command is sent, because it must be ready to dismiss the
  // dialog which that command opens. Its flag tells afterwards that a dialog did appear.
  DialogCanceller canceller;
  SendCommand(WxId(ID_WINDOW_MANAGER));
  EXPECT_TRUE(canceller.cancelled);
}

TEST_F(FrameFeaturesTest, WindowsDialogClosesTwoDocumentsAtOnce) {
  OpenScratchSource("one.c");
  OpenScratchSource("two.c");
  std::string third = OpenScratchSource("three.c");
  // The dialog is built but not shown. The test sets the list selection itself and calls the Close
  // handler with a made-up button event.
  CWindowsDlg dialog(&Frame(), *Frame().GetDocumentManager());
  ASSERT_EQ(dialog.m_wndList->GetCount(), 3u);
  EXPECT_EQ(dialog.FindWindow(wxID_HELP), nullptr);
  // Any selection the dialog made on its own is dropped first, so that exactly rows 0 and 1 are
  // closed. The rows follow the opening order, which leaves three.c.
  dialog.m_wndList->DeselectAll();
  dialog.m_wndList->SetSelection(0);
  dialog.m_wndList->SetSelection(1);
  wxCommandEvent close(wxEVT_BUTTON, ID_WINDOWS_CLOSE);
  dialog.OnCloseWindows(close);
  Pump();
  ASSERT_EQ(Frame().GetDocumentManager()->GetDocuments().GetCount(), 1u);
  EXPECT_EQ(Frame().ActiveDocumentPath(), third);
  // The list has to be refreshed by the handler, since the dialog stays in use after the close.
  EXPECT_EQ(dialog.m_wndList->GetCount(), 1u);
}

// The dialog's Close asks about each modified document as one round: No for
// the first and Cancel for the second keep both open and changed.
TEST_F(FrameFeaturesTest, WindowsDialogCloseKeepsEveryChangeWhenCancelled) {
  std::vector<wxDocument*> documents;
  for (const char* name : {"first.c", "second.c"}) {
    OpenScratchSource(name);
    documents.push_back(Frame().GetDocumentManager()->GetCurrentDocument());
    // The added text marks the document as modified, so closing it has to ask.
    wxDynamicCast(documents.back()->GetFirstView(), CSourceEditorView)->GetCtrl()->AppendText("y");
  }
  CWindowsDlg dialog(&Frame(), *Frame().GetDocumentManager());
  dialog.m_wndList->SetSelection(0);
  dialog.m_wndList->SetSelection(1);
  // The answers are used up in turn by the questions asked. An empty queue afterwards proves that
  // both documents were asked about.
  Answers answers{wxNO, wxCANCEL};
  wxCommandEvent close(wxEVT_BUTTON, ID_WINDOWS_CLOSE);
  dialog.OnCloseWindows(close);
  Pump();
  EXPECT_TRUE(answers.queue.empty());
  ASSERT_EQ(Frame().GetDocumentManager()->GetDocuments().GetCount(), 2u);
  // The No given for the first document must not throw its change away before the second question
  // is answered.
  for (wxDocument* document : documents) EXPECT_TRUE(document->IsModified());
  // With No for both documents the same close goes through, dropping both changes and leaving no
  // document open.
  answers.queue = {wxNO, wxNO};
  dialog.m_wndList->SetSelection(0);
  dialog.m_wndList->SetSelection(1);
  dialog.OnCloseWindows(close);
  Pump();
  EXPECT_EQ(Frame().GetDocumentManager()->GetDocuments().GetCount(), 0u);
}

TEST_F(FrameFeaturesTest, PrintSetupOpensAndCloses) {
  DialogCanceller canceller;
  SendCommand(WxId(ID_FILE_PRINT_SETUP));
  EXPECT_TRUE(canceller.cancelled);
}

TEST_F(FrameFeaturesTest, DroppingAProjectFileOpensItAsTheProject) {
  std::string folder = MakeScratchFolder();
  WriteTextFile(folder + "main.c", "void main(void) {}\n");
  WriteTextFile(folder + "drop.kprj",
                "[Obrenta]\r\nVersion=0x0100\r\n[Source Files]\r\nFile0=main.c\r\n");
  // One drop carries both kinds of file: the project file becomes the open project, while main.c
  // opens as a document and ends up active.
  EXPECT_TRUE(Frame().DropFiles({folder + "drop.kprj", folder + "main.c"}));
  ASSERT_NE(Frame().GetProject(), nullptr);
  EXPECT_EQ(Frame().GetProject()->PathName(), folder + "drop.kprj");
  EXPECT_EQ(Frame().ActiveDocumentPath(), folder + "main.c");
  // Opening the project starts a tags update. It is allowed to end here so that the next SetUp
  // does not close the project in the middle of it; the result is not checked, as this is tidying
  // up.
  PumpUntil([] { return !Frame().GetProject()->IsUpdatingTags(); });
}

TEST_F(FrameFeaturesTest, GoToLineDialogTakesUnsignedNumbersOnly) {
  CGotoLineDlg dialog(&Frame(), 12);
  EXPECT_EQ(dialog.GetTitle(), "Go To");
  EXPECT_EQ(dialog.m_wndLine->GetValue(), "12");
  EXPECT_EQ(dialog.FindWindow(wxID_OK)->GetLabel(), "&Go To");
  EXPECT_EQ(dialog.FindWindow(wxID_CANCEL)->GetLabel(), "Close");
  // The largest 32-bit unsigned value, which would not fit a signed 32-bit line number.
  dialog.m_wndLine->ChangeValue("4294967295");
  EXPECT_TRUE(dialog.TransferDataFromWindow());
  EXPECT_EQ(dialog.m_nLine, 4294967295u);
  // Empty text is no number, so the transfer fails; in wxWidgets a failed transfer keeps OK from
  // closing a dialog.
  dialog.m_wndLine->ChangeValue("");
  EXPECT_FALSE(dialog.TransferDataFromWindow());
}

TEST_F(FrameFeaturesTest, RecentListsShowShortenedNames) {
  wxFileHistory& recent = wxGetApp().RecentFiles();
  // The shortened form keeps the first folder, the last folder and the file name, and puts "..."
  // for the four folders between them. The "&1 " in front is the entry's number and its access
  // key.
  std::string path = "/home/someone/projects/pelmora/examples/blink/main.c";
  recent.AddFileToHistory(wxString::FromUTF8(path));
  wxMenuItem* item = Frame().GetMenuBar()->FindItem(ID_FILE_MRU_FIRST);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetItemLabel(), "&1 /home/.../blink/main.c");
  // A file history puts a new entry at the front, so index 0 is the one added above.
  recent.RemoveFileFromHistory(0);
}

// The popup of an empty recent list cannot be opened (it would open as a
// blank box); it can as soon as the list has an entry, and no longer once
// its last entry goes.
TEST_F(FrameFeaturesTest, EmptyRecentListsCannotBeOpened) {
  for (wxFileHistory* recent : {&wxGetApp().RecentFiles(), &wxGetApp().RecentProjects()}) {
    std::vector<wxString> kept;
    // Index 0 is the newest entry, so the names are kept from newest to oldest while the list is
    // emptied.
    while (recent->GetCount() > 0) {
      kept.push_back(recent->GetHistoryFile(0));
      recent->RemoveFileFromHistory(0);
    }
    // The history knows its own menu but not the item that opens it, so the item is looked up in
    // the parent menu by its submenu.
    wxMenu* list = static_cast<wxMenu*>(recent->GetMenus().GetFirst()->GetData());
    wxMenuItem* popup = nullptr;
    for (wxMenuItem* item : list->GetParent()->GetMenuItems())
      if (item->GetSubMenu() == list) popup = item;
    ASSERT_NE(popup, nullptr);
    // Names the list being tested in a failure message, as the same checks run for files and for
    // projects.
    SCOPED_TRACE(popup->GetItemLabel().utf8_string());
    EXPECT_FALSE(popup->IsEnabled());
    recent->AddFileToHistory("/src/one.c");
    EXPECT_TRUE(popup->IsEnabled());
    recent->RemoveFileFromHistory(0);
    EXPECT_FALSE(popup->IsEnabled());
    // Each added name goes to the front, so they are added oldest first. With x newer than y,
    // adding y and then x gives x, y again.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) recent->AddFileToHistory(*it);
  }
}

TEST_F(FrameFeaturesTest, WindowPlacementIsKeptAndBroughtBackOnScreen) {
  wxRect before = Frame().GetRect();
  Frame().SetSize(40, 30, 700, 500);
  Pump();
  Frame().SavePlacement();
  // A different size is set after saving, so that the restore has something to change.
  Frame().SetSize(0, 0, 300, 200);
  Frame().RestorePlacement();
  Pump();
  EXPECT_EQ(Frame().GetSize(), wxSize(700, 500));
  // A stored position far beyond the screen, as could remain from a display that is gone. The
  // restored frame must lie wholly inside the first display's usable area.
  SaveWindowPlacement(Frame().GetSettings(), {{9000, 9000, 640, 480}, false});
  Frame().RestorePlacement();
  Pump();
  wxRect screen = wxDisplay(0u).GetClientArea();
  EXPECT_TRUE(screen.Contains(Frame().GetRect())) << Frame().GetRect().x;
  // The frame is shared with later tests, so it gets back its first size and position.
  Frame().SetSize(before);
}

}  // namespace
}  // namespace obrenta::testing

namespace obrenta::testing {
namespace {

// Gives the document paths of one tab group in tab order. An index past the last group gives an
// empty list, so a group that was not made shows up as a failed comparison and not as a bad
// access.
std::vector<std::string> DocumentsOfGroup(size_t group) {
  std::vector<std::string> paths;
  std::vector<wxAuiTabCtrl*> groups = TabGroupsOf(*Frame().GetClientWindow());
  if (group >= groups.size()) return paths;
  for (size_t i = 0; i < groups[group]->GetPageCount(); ++i) {
    // Each notebook page is the child frame of a document, which leads from the tab to the file
    // name.
    auto* child = dynamic_cast<CChildFrame*>(groups[group]->GetPage(i).window);
    paths.push_back(child->GetDocument()->GetFilename().utf8_string());
  }
  return paths;
}

// This suite has no fixture, so the test closes its own documents at the end.
TEST(TabGroupTest, VerticalGroupIsMadeMovedAndRestoredAfterARestart) {
  std::string folder = MakeScratchFolder();
  for (const char* name : {"a.c", "b.c", "c.c"}) {
    WriteTextFile(folder + name, "int x;\n");
    ASSERT_NE(Frame().OpenDocument(folder + name), nullptr);
  }
  Pump();
  // With a single group there is no next one to move a tab to, so the command must be disabled.
  EXPECT_FALSE(IsEnabled(WxId(ID_TAB_MOVE_NEXT)));
  ASSERT_TRUE(IsEnabled(WxId(ID_TAB_NEW_VERTICAL)));
  SendCommand(WxId(ID_TAB_NEW_VERTICAL));  // c.c, the active one, goes right
  Pump();
  ASSERT_EQ(TabGroupsOf(*Frame().GetClientWindow()).size(), 2u);
  EXPECT_EQ(DocumentsOfGroup(1), (std::vector<std::string>{folder + "c.c"}));
  // b.c follows it into the new group.
  auto* b = static_cast<wxDocument*>(Frame().GetDocumentManager()->GetDocuments()[1]);
  // The view is activated for the document manager and its page selected in the notebook, so that
  // both agree on b.c as the current document before the move command is sent.
  b->GetFirstView()->Activate(true);
  Frame().GetClientWindow()->SetSelection(
      Frame().GetClientWindow()->GetPageIndex(b->GetFirstView()->GetFrame()));
  Pump();
  ASSERT_TRUE(IsEnabled(WxId(ID_TAB_MOVE_NEXT)));
  SendCommand(WxId(ID_TAB_MOVE_NEXT));
  Pump();
  EXPECT_EQ(DocumentsOfGroup(0), (std::vector<std::string>{folder + "a.c"}));
  // A moved tab goes to the end of its new group, so b.c stands after c.c although it was opened
  // earlier.
  EXPECT_EQ(DocumentsOfGroup(1), (std::vector<std::string>{folder + "c.c", folder + "b.c"}));
  {
    // The caller owns the menu, and the block destroys it before the frame is restarted. The
    // active b.c is in the last group, so the menu offers a move to the previous group but none to
    // the next.
    std::unique_ptr<wxMenu> menu(Frame().CreateTabContextMenu(false));
    EXPECT_NE(menu->FindItem(WxId(ID_TAB_MOVE_PREVIOUS)), nullptr);
    EXPECT_EQ(menu->FindItem(WxId(ID_TAB_MOVE_NEXT)), nullptr);
  }

  RestartFrame();
  // The tab rows are fetched again, since pointers taken before the restart must not be used after
  // it.
  std::vector<wxAuiTabCtrl*> groups = TabGroupsOf(*Frame().GetClientWindow());
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_GT(groups[1]->GetScreenRect().x, groups[0]->GetScreenRect().x);  // side by side
  EXPECT_EQ(DocumentsOfGroup(0), (std::vector<std::string>{folder + "a.c"}));
  EXPECT_EQ(DocumentsOfGroup(1), (std::vector<std::string>{folder + "c.c", folder + "b.c"}));
  Frame().CloseAllDocuments();
  Pump();
}

// The screen point in the middle of a tab of a tab row.
wxPoint TabCentre(wxAuiTabCtrl* tabs, size_t index) {
  // The tab's rectangle is relative to the tab row. A tab at (10, 0) of 80 by 24 has its middle at
  // (50, 12), which is then turned into screen coordinates.
  wxRect rect = tabs->GetPage(index).rect;
  return tabs->ClientToScreen(rect.GetPosition() + wxSize(rect.width / 2, rect.height / 2));
}

// A right click on a tab of the second group makes that tab's document the
// active one, and the tab menu's commands act on it.
TEST(TabGroupTest, TabMenuInTheSecondGroupActsOnTheTabClicked) {
  std::string folder = MakeScratchFolder();
  for (const char* name : {"a.c", "b.c", "c.c", "d.c"}) {
    WriteTextFile(folder + name, "int x;\n");
    ASSERT_NE(Frame().OpenDocument(folder + name), nullptr);
  }
  Pump();
  SendCommand(WxId(ID_TAB_NEW_VERTICAL));  // d.c goes right
  Pump();
  // Opening a path that is already open serves here as a lookup of its document, which is then
  // made active.
  ActivateDocumentWindow(*Frame().OpenDocument(folder + "c.c"));
  SendCommand(WxId(ID_TAB_MOVE_NEXT));  // c.c follows it
  Pump();
  // The test needs this starting point: d.c and c.c in the second group with c.c active, so that
  // the click at index 0 lands on a tab that is not the active one.
  ASSERT_EQ(DocumentsOfGroup(1), (std::vector<std::string>{folder + "d.c", folder + "c.c"}));
  ASSERT_EQ(Frame().ActiveDocumentPath(), folder + "c.c");

  Frame().Raise();
  Pump(200);
  wxPoint tab = TabCentre(TabGroupsOf(*Frame().GetClientWindow())[1], 0);  // d.c
  // The menu's key goes once the menu is open: sent before, it would reach
  // the editor. The click returns only when the menu has closed.
  pid_t keys = -1;
  auto sendKeys = [&keys](wxMenuEvent& event) {
    // Skipping the event lets the frame's own handlers for an opening menu run as well.
    event.Skip();
    // The keys are started once, at the first menu opened. The "p" picks the move to the previous
    // group, and Escape closes a menu that is still open, so the click below cannot wait for ever
    // on it.
    if (keys < 0)
      keys = pelmora::test::ChildStart({"/usr/bin/xdotool", "key", "p", "key", "Escape"}).Spawn();
  };
  Frame().Bind(wxEVT_MENU_OPEN, sendKeys);
  bool clicked = SendXInput(
      {"mousemove", "--sync", std::to_string(tab.x), std::to_string(tab.y), "click", "3"});
  // The handler holds a reference to a local variable, so it is removed before the checks below,
  // which may leave the test early.
  Frame().Unbind(wxEVT_MENU_OPEN, sendKeys);
  ASSERT_TRUE(clicked);
  ASSERT_GT(keys, 0) << "the tab menu did not open";
  int status = 0;
  // Waits until the key sender has ended, so that no late Escape reaches what follows, and
  // collects its exit status so that no zombie process is left.
  ASSERT_EQ(::waitpid(keys, &status, 0), keys);
  EXPECT_EQ(Frame().ActiveDocumentPath(), folder + "d.c");
  // The clicked d.c has moved to the end of the first group. Had the command acted on the document
  // active before the click, c.c would be here in its place.
  EXPECT_EQ(DocumentsOfGroup(0),
            (std::vector<std::string>{folder + "a.c", folder + "b.c", folder + "d.c"}));
  EXPECT_EQ(DocumentsOfGroup(1), (std::vector<std::string>{folder + "c.c"}));
  Frame().CloseAllDocuments();
  Pump();
}

// A completion list opened in one tab group closes when a click makes the
// editor of the other group the active one.
TEST(TabGroupTest, CompletionListClosesWhenTheOtherGroupsEditorIsClicked) {
  std::string folder = MakeScratchFolder();
  WriteTextFile(folder + "m.kprj", "[Obrenta]\r\nVersion=0x0100\r\n");
  ASSERT_EQ(Frame().OpenProject(folder + "m.kprj"), ProjectOpening::kOpened);
  // The tags file written once the project's own tags run is over.
  ASSERT_TRUE(PumpUntil([] { return !Frame().GetProject()->IsUpdatingTags(); }));
  // Both tag names begin with "Led", the whole text of each document, so completion at the end of
  // that text has two candidates to list.
  WriteTextFile(folder + "m.tags",
                "!_TAG_FILE_FORMAT\t2\t/extended format/\n"
                "LedOff\tm.c\t8;\"\tkind:f\tline:8\tsignature:(void)\n"
                "LedOn\tm.c\t6;\"\tkind:f\tline:6\tsignature:(int level)\n");
  std::map<std::string, CSourceEditorCtrl*> editors;
  for (const char* name : {"a.c", "b.c"}) {
    WriteTextFile(folder + name, "Led");
    wxDocument* document = Frame().OpenDocument(folder + name);
    ASSERT_NE(document, nullptr);
    editors[name] = wxDynamicCast(document->GetFirstView(), CSourceEditorView)->GetCtrl();
  }
  SendCommand(WxId(ID_TAB_NEW_VERTICAL));  // b.c goes right
  Pump();
  // Opening b.c and moving it to the right left it current, so a.c is made active again before its
  // list is opened.
  ActivateDocumentWindow(*Frame().OpenDocument(folder + "a.c"));
  Frame().Raise();
  Pump(200);
  CSourceEditorCtrl& a = *editors["a.c"];
  a.SetFocus();
  // Completion works on the word before the caret, so the caret goes behind "Led".
  a.GotoPos(a.GetLength());
  a.AutoComplete();
  Pump();
  // Without an open list the last check would pass for no reason, so this one is fatal.
  ASSERT_TRUE(a.AutoCompActive());

  wxRect other = editors["b.c"]->GetScreenRect();
  wxPoint inside = other.GetPosition() + wxSize(other.width / 2, other.height / 2);
  ASSERT_TRUE(SendXInput(
      {"mousemove", "--sync", std::to_string(inside.x), std::to_string(inside.y), "click", "1"}));
  // The click is handled through events, so the test waits for b.c to become active before it
  // looks at the list in a.c.
  EXPECT_TRUE(PumpUntil([&] { return Frame().ActiveDocumentPath() == folder + "b.c"; }));
  Pump();
  EXPECT_FALSE(a.AutoCompActive());
  Frame().CloseAllDocuments();
  Frame().CloseProject();
  Pump();
}

// The Window menu lists the open documents, numbered, the active one checked;
// choosing one by its number activates it. Each opening is as high as its
// items, whatever the opening before it showed.
TEST(WindowMenuTest, ListsTheDocumentsAndActivatesTheOneChosen) {
  std::string folder = MakeScratchFolder();
  for (const char* name : {"one.c", "two.c", "three.c"}) {
    WriteTextFile(folder + name, "int x;\n");
    ASSERT_NE(Frame().OpenDocument(folder + name), nullptr);
  }
  Frame().Raise();
  Pump(200);
  wxMenuBar* bar = Frame().GetMenuBar();
  wxMenu* window = bar->GetMenu(bar->FindMenu("Window"));
  // The pointer goes to a point in the document area, and the menu is then opened by its access
  // key.
  wxPoint inside = Frame().GetClientWindow()->GetScreenRect().GetPosition() + wxSize(200, 200);
  ASSERT_TRUE(SendXInput(
      {"mousemove", "--sync", std::to_string(inside.x), std::to_string(inside.y), "key", "alt+w"}));
  // The result is empty when the menu did not appear. Otherwise it holds the height of the menu's
  // window and the height its items need, which must be equal.
  std::optional<ShownMenuHeights> shown = WaitForShownMenu(*window);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->window, shown->needed);
  std::vector<std::string> listed;
  wxString checked;
  // The document entries are told from the menu's other items by being checkable.
  for (wxMenuItem* item : window->GetMenuItems())
    if (item->IsCheckable()) {
      listed.push_back(item->GetItemLabel().utf8_string());
      if (item->IsChecked()) checked = item->GetItemLabel();
    }
  EXPECT_EQ(listed, (std::vector<std::string>{"&1 one.c", "&2 two.c", "&3 three.c"}));
  EXPECT_EQ(checked, "&3 three.c");  // active when the menu opened
  // The command for the Windows dialog has to stay the last item, below the documents.
  EXPECT_EQ(window->FindItemByPosition(window->GetMenuItemCount() - 1)->GetId(),
            WxId(ID_WINDOW_MANAGER));
  // The key "2" is the access key of "&2 two.c" in the open menu.
  ASSERT_TRUE(SendXInput({"key", "2"}));
  EXPECT_TRUE(PumpUntil([&] { return Frame().ActiveDocumentPath() == folder + "two.c"; }));

  // Fewer documents at the next opening: no room is left for the ones gone.
  for (const char* name : {"one.c", "three.c"})
    Frame().GetDocumentManager()->CloseDocument(Frame().OpenDocument(folder + name), true);
  Pump();
  // Now two.c alone is left, so this menu needs two document rows fewer than the first opening
  // had.
  ASSERT_TRUE(SendXInput({"key", "alt+w"}));
  shown = WaitForShownMenu(*window);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->window, shown->needed);
  // The menu is closed first, so that the documents are not closed under an open menu.
  ASSERT_TRUE(SendXInput({"key", "Escape"}));
  Frame().CloseAllDocuments();
  Pump();
}

// The Full Screen bar leaves room in its caption for its whole title (drawn
// bold by window managers) beside the caption's buttons; fitted to its
// button alone, the title showed as "Fu... en".
TEST(FullScreenBarTest, CaptionHasRoomForTheWholeTitle) {
  auto* bar = new CFullScreenBar(&Frame());
  wxFont bold = bar->GetFont().Bold();
  int title = 0, height = 0;
  // The bold font is passed in for the measurement because the window's own font is not bold and
  // would give too small a width.
  bar->GetTextExtent(bar->GetTitle(), &title, &height, nullptr, nullptr, &bold);
  EXPECT_EQ(bar->GetTitle(), "Full Screen");
  // Six character heights are allowed beside the title. With a title 80 wide and a character
  // height of 16, the client area must be at least 80 + 96 = 176 wide.
  EXPECT_GE(bar->GetClientSize().x, title + 6 * bar->GetCharHeight());
  // Destroy may put the deletion off until events are handled, so the pump follows it.
  bar->Destroy();
  Pump();
}

// A tab dropped beside the tab rows asks with the drop menu instead of letting
// the notebook split by itself; a drop on a tab row only moves the tab.
TEST(TabGroupTest, DropBesideTheTabRowsAsksWithTheDropMenu) {
  std::string folder = MakeScratchFolder();
  for (const char* name : {"a.c", "b.c"}) {
    WriteTextFile(folder + name, "int x;\n");
    ASSERT_NE(Frame().OpenDocument(folder + name), nullptr);
  }
  Pump();
  wxAuiNotebook& book = *Frame().GetClientWindow();
  // Without this style the notebook does not split itself when a tab is dropped on a page, which
  // leaves the decision to the menu.
  EXPECT_EQ(book.GetWindowStyleFlag() & wxAUI_NB_TAB_SPLIT, 0);
  std::vector<wxAuiTabCtrl*> groups = TabGroupsOf(book);
  ASSERT_EQ(groups.size(), 1u);
  wxRect row = groups[0]->GetScreenRect();
  wxRect page = Frame().GetActiveChild()->GetScreenRect();
  // Three places are tried: the middle of a page counts as beside the tab rows, the middle of the
  // row does not, and neither does a point 20 pixels past the notebook's corner.
  EXPECT_TRUE(
      IsDropOutsideTabRows(book, page.GetPosition() + wxSize(page.width / 2, page.height / 2)));
  EXPECT_FALSE(
      IsDropOutsideTabRows(book, row.GetPosition() + wxSize(row.width / 2, row.height / 2)));
  EXPECT_FALSE(IsDropOutsideTabRows(book, book.GetScreenRect().GetBottomRight() + wxSize(20, 20)));

  std::unique_ptr<wxMenu> menu(Frame().CreateTabContextMenu(true));
  // At least three items are needed for the first, second and last positions checked below to be
  // different ones.
  ASSERT_GE(menu->GetMenuItemCount(), 3u);
  EXPECT_EQ(menu->FindItemByPosition(0)->GetId(), WxId(ID_TAB_NEW_HORIZONTAL));
  EXPECT_EQ(menu->FindItemByPosition(1)->GetId(), WxId(ID_TAB_NEW_VERTICAL));
  EXPECT_EQ(menu->FindItemByPosition(menu->GetMenuItemCount() - 1)->GetId(), WxId(ID_TAB_CANCEL));
  Frame().CloseAllDocuments();
  Pump();
}

}  // namespace
}  // namespace obrenta::testing

namespace obrenta::testing {
namespace {

// The tool ids of a toolbar window, separators left out.
std::vector<int> ToolIds(wxAuiToolBar* bar) {
  std::vector<int> ids;
  // A null bar gives an empty list, so a missing toolbar fails the comparison at the caller.
  for (size_t i = 0; bar && i < bar->GetToolCount(); ++i) {
    wxAuiToolBarItem* item = bar->FindToolByIndex(static_cast<int>(i));
    if (item->GetKind() != wxITEM_SEPARATOR) ids.push_back(item->GetId());
  }
  return ids;
}

// These tests change the toolbars, menus and keys of the shared frame, so TearDown applies the
// default customization after each. User tools are not part of that and have to be restored by the
// test that changes them.
class CustomizeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A hook left behind would hold references to the locals of a finished test, so it is cleared
    // before anything else.
    Frame().m_customizeHook = nullptr;
    Frame().ApplyCustomization(DefaultCustomization());
    Pump();
  }
  // Opens the Customize dialog as the menu does and lets the test use it.
  static void Customize(const std::function<void(CCustomizeDlg&)>& use) {
    // The hook is handed the dialog while the command runs and plays the user's part. When this
    // function returns, the changes made in it have reached the frame, so tests check the frame
    // afterwards.
    Frame().m_customizeHook = use;
    SendCommand(WxId(ID_VIEW_CUSTOMIZE));
    Frame().m_customizeHook = nullptr;
    Pump();
  }
};

TEST_F(CustomizeTest, UserToolbarWithACommandSurvivesARestart) {
  int id = 0;
  // An ASSERT in here leaves the lambda and not the test, so the checks after the call still run.
  Customize([&id](CCustomizeDlg& dialog) {
    id = dialog.NewToolbar("My Build");
    ASSERT_TRUE(dialog.SelectCommand(ID_BUILD_ALL));
    dialog.AddSelectedCommand();
    ASSERT_TRUE(
        dialog.SelectCommand(ID_SERIAL_PORT));  // the port box is on Build already: a button here
    dialog.AddSelectedCommand();
  });
  // The first user toolbar gets the first id of the range, which relies on no other being left
  // from an earlier test.
  ASSERT_EQ(id, ID_USER_TOOLBAR_FIRST);
  ASSERT_NE(Frame().ToolbarWindow(id), nullptr);
  EXPECT_EQ(ToolIds(Frame().ToolbarWindow(id)),
            (std::vector<int>{WxId(ID_BUILD_ALL), WxId(ID_SERIAL_PORT)}));
  EXPECT_TRUE(Frame().IsToolbarShown(id));

  RestartFrame();
  wxAuiToolBar* bar = Frame().ToolbarWindow(id);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(ToolIds(bar), (std::vector<int>{WxId(ID_BUILD_ALL), WxId(ID_SERIAL_PORT)}));
  // The toolbar's title has to come back as its pane's caption, not merely its buttons.
  EXPECT_EQ(Frame().AuiManager().GetPane(bar).caption, "My Build");
  EXPECT_TRUE(Frame().IsToolbarShown(id));
  // The boxes are still where they belong and still work.
  EXPECT_EQ(Frame().FindCombo()->GetParent(), Frame().ToolbarWindow(ID_TOOLBAR_STANDARD));
  EXPECT_EQ(Frame().PortCombo()->GetParent(), Frame().ToolbarWindow(ID_TOOLBAR_BUILD));
}

TEST_F(CustomizeTest, CommandDroppedOnAToolbarLandsWhereItIsDropped) {
  // Calls the drop target directly, without a mouse drag. The toolbar is looked up at each call,
  // so no pointer is kept across a change of customization.
  auto dropOnEdit = [](int command, wxCoord x) {
    wxAuiToolBar* bar = Frame().ToolbarWindow(ID_TOOLBAR_EDIT);
    return static_cast<wxTextDropTarget*>(bar->GetDropTarget())
        ->OnDropText(x, 5, CommandDragText(command));
  };
  EXPECT_FALSE(dropOnEdit(ID_GO, 1000));  // no Customize dialog open
  Customize([&dropOnEdit](CCustomizeDlg&) {
    EXPECT_TRUE(dropOnEdit(ID_GO, 1000));  // beyond the buttons: at the end
    // Text that is not in the form made by CommandDragText is refused, so ordinary text dragged
    // over a toolbar changes nothing.
    EXPECT_FALSE(
        static_cast<wxTextDropTarget*>(Frame().ToolbarWindow(ID_TOOLBAR_EDIT)->GetDropTarget())
            ->OnDropText(5, 5, "plain text"));
  });
  // ID_GO appears once, at the end, so the drop refused before the dialog was open added nothing.
  // The customization keeps plain command ids, while the toolbar window holds them converted by
  // WxId.
  std::vector<int> expected{32786, 32793, 0, 57636, 57641, ID_GO};
  EXPECT_EQ(FindToolbar(Frame().GetCustomization(), ID_TOOLBAR_EDIT)->def.buttons, expected);
  EXPECT_EQ(ToolIds(Frame().ToolbarWindow(ID_TOOLBAR_EDIT)).back(), WxId(ID_GO));
  EXPECT_EQ(CommandOfDragText(CommandDragText(32788)), 32788);
  // Text with the right prefix but no number after it gives 0, meaning no command.
  EXPECT_EQ(CommandOfDragText("obrenta-command:x"), 0);
}

TEST_F(CustomizeTest, CommandAddedToAMenuIsThereAfterARestartAndRuns) {
  Customize([](CCustomizeDlg& dialog) {
    ASSERT_TRUE(dialog.SelectTargetMenu("Window"));
    ASSERT_TRUE(dialog.SelectCommand(ID_VIEW_OUTPUT));
    dialog.AddSelectedCommand();
    // The list holds the one command just added, so the menu's built-in items are not among those
    // shown for removal.
    EXPECT_EQ(dialog.m_wndToolbarButtons->GetCount(), 1u);
  });
  // Finds the menu anew at each call, since one found before the restart must not be used after
  // it.
  auto windowMenu = [] {
    wxMenuBar* bar = Frame().GetMenuBar();
    return bar->GetMenu(static_cast<size_t>(bar->FindMenu("Window")));
  };
  ASSERT_NE(windowMenu()->FindItem(WxId(ID_VIEW_OUTPUT)), nullptr);
  RestartFrame();
  ASSERT_NE(windowMenu()->FindItem(WxId(ID_VIEW_OUTPUT)), nullptr);
  // The command toggles the pane, so it must be shown at first for the next check to mean
  // anything. The second command below shows it again.
  ASSERT_TRUE(Frame().IsPaneShown(&Frame().Output()));
  SendCommand(WxId(ID_VIEW_OUTPUT));
  EXPECT_FALSE(Frame().IsPaneShown(&Frame().Output()));
  SendCommand(WxId(ID_VIEW_OUTPUT));
  Customize([](CCustomizeDlg& dialog) {
    ASSERT_TRUE(dialog.SelectTargetMenu("Window"));
    // Row 0 is the command added above, the sole entry of the list.
    dialog.m_wndToolbarButtons->SetSelection(0);
    dialog.RemoveSelectedButton();
  });
  EXPECT_EQ(windowMenu()->FindItem(WxId(ID_VIEW_OUTPUT)), nullptr);
}

TEST_F(CustomizeTest, ToolbarsAreShownHiddenRenamedDeletedAndReset) {
  Customize([](CCustomizeDlg& dialog) {
    dialog.ShowToolbar(2, false);  // Edit
    // The new toolbar becomes the selected one, which is why the rename and delete below act on
    // it.
    int id = dialog.NewToolbar("Spare");
    EXPECT_TRUE(dialog.RenameSelectedToolbar("Renamed"));
    EXPECT_EQ(dialog.GetCustomization().toolbars.back().def.title, "Renamed");
    EXPECT_TRUE(dialog.DeleteSelectedToolbar() || id == 0);
    dialog.m_wndToolbars->SetSelection(0);
    EXPECT_FALSE(dialog.DeleteSelectedToolbar());  // Standard stays
    // The first button of Build is removed, which brings ID_BUILD_ALL to the front. The reset
    // further down must bring ID_CHECK_SYNTAX back before it.
    dialog.SelectTargetToolbar(ID_TOOLBAR_BUILD);
    dialog.m_wndToolbarButtons->SetSelection(0);
    dialog.RemoveSelectedButton();
  });
  EXPECT_FALSE(Frame().IsToolbarShown(ID_TOOLBAR_EDIT));
  // Made and deleted within one use of the dialog, the spare toolbar must leave no window behind.
  EXPECT_EQ(Frame().ToolbarWindow(ID_USER_TOOLBAR_FIRST), nullptr);
  EXPECT_EQ(ToolIds(Frame().ToolbarWindow(ID_TOOLBAR_BUILD)).front(), WxId(ID_BUILD_ALL));
  // The View menu's list and the bars menu toggle it back.
  wxMenuItem* item = Frame().ToolbarsMenu()->FindItem(WxId(ID_TOOLBAR_EDIT));
  ASSERT_NE(item, nullptr);
  SendCommand(WxId(ID_TOOLBAR_EDIT));
  EXPECT_TRUE(Frame().IsToolbarShown(ID_TOOLBAR_EDIT));
  std::unique_ptr<wxMenu> bars(Frame().CreateBarsMenu());
  EXPECT_NE(bars->FindItem(WxId(ID_VIEW_OUTPUT)), nullptr);
  EXPECT_EQ(bars->FindItemByPosition(bars->GetMenuItemCount() - 1)->GetId(),
            WxId(ID_VIEW_CUSTOMIZE));
  Customize([](CCustomizeDlg& dialog) {
    // Row 1 is the Build toolbar, as row 0 is Standard and row 2 is Edit.
    dialog.m_wndToolbars->SetSelection(1);
    EXPECT_TRUE(dialog.ResetSelectedToolbar());
  });
  EXPECT_EQ(ToolIds(Frame().ToolbarWindow(ID_TOOLBAR_BUILD)).front(), WxId(ID_CHECK_SYNTAX));
}

TEST_F(CustomizeTest, EveryToolbarOffersCustomizeAndTheDialogOpensAndCloses) {
  for (const ToolbarState& state : Frame().GetCustomization().toolbars) {
    wxAuiToolBar* bar = Frame().ToolbarWindow(state.def.id);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->GetOverflowVisible()) << state.def.title;
    int opened = 0;
    Frame().m_customizeHook = [&opened](CCustomizeDlg&) { ++opened; };
    wxCommandEvent customize(wxEVT_MENU, WxId(ID_VIEW_CUSTOMIZE));
    // The event starts at the toolbar and has to climb through its parents to the frame. One event
    // must open the dialog exactly once.
    bar->GetEventHandler()->ProcessEvent(customize);  // as its "Customize..." item sends it
    EXPECT_EQ(opened, 1) << state.def.title;
  }
  // The hook is removed so that the dialog opens as it does for a user, and the canceller then
  // closes it.
  Frame().m_customizeHook = nullptr;
  DialogCanceller canceller;
  SendCommand(WxId(ID_VIEW_CUSTOMIZE));
  EXPECT_TRUE(canceller.cancelled);
}

// A right click on a pane's caption opens the menu of bars and panes.
TEST_F(CustomizeTest, RightClickOnAPaneCaptionOpensTheBarsMenu) {
  Frame().Raise();
  Pump(100);
  int opened = 0;
  auto count = [&opened](wxMenuEvent& event) {
    // Other menus may open too, so just those offering both Customize and the Standard toolbar are
    // counted.
    if (event.GetMenu() && event.GetMenu()->FindItem(WxId(ID_VIEW_CUSTOMIZE)) &&
        event.GetMenu()->FindItem(WxId(ID_TOOLBAR_STANDARD)))
      ++opened;
    event.Skip();
  };
  Frame().Bind(wxEVT_MENU_OPEN, count);
  // Escape closes the menu once it is open.
  wxTimer closer;
  // An open popup menu holds up the code that opened it, so Escape has to come from a timer that
  // still fires meanwhile. It is tried every 200 ms, but not before the right menu has been seen.
  closer.Bind(wxEVT_TIMER, [&opened](wxTimerEvent&) {
    if (opened) wxUIActionSimulator().Char(WXK_ESCAPE);
  });
  closer.Start(200);
  // The caption is drawn just above the pane's window, so the point lies 8 pixels over its top
  // edge and 20 in from the left.
  wxPoint caption = Frame().Output().GetScreenPosition() + wxPoint(20, -8);
  wxUIActionSimulator mouse;
  mouse.MouseMove(caption);
  Pump(50);
  mouse.MouseClick(wxMOUSE_BTN_RIGHT);
  EXPECT_TRUE(PumpUntil([&opened] { return opened > 0; }, 3000));
  Pump(300);
  // The timer and the handler both refer to the local counter, so both are stopped before it goes
  // away.
  closer.Stop();
  Frame().Unbind(wxEVT_MENU_OPEN, count);
}

TEST_F(CustomizeTest, EveryHandlerOfTheCommandTableIsTheFrames) {
  for (const CommandDef& command : CommandTable()) {
    // Commands without a handler name are passed over. For the others, a name in the table that
    // the frame does not know fails here and is printed.
    if (!command.handler.empty()) {
      EXPECT_TRUE(CMainFrame::HasHandler(command.handler)) << command.handler;
    }
  }
}

TEST_F(CustomizeTest, KeyboardPageAssignsAndRemovesKeys) {
  Customize([](CCustomizeDlg& dialog) {
    // The selection is cleared first, so that if no command is called "Go" the keys are not given
    // to whichever one happened to be selected.
    dialog.m_wndKeyCommands->SetSelection(wxNOT_FOUND);
    for (unsigned i = 0; i < dialog.m_wndKeyCommands->GetCount(); ++i)
      if (dialog.m_wndKeyCommands->GetString(i) == "Go")
        dialog.m_wndKeyCommands->SetSelection(static_cast<int>(i));
    dialog.AssignKeyToSelected("Ctrl+Shift+G");
    dialog.AssignKeyToSelected("not a key");
    // Go has one key by default and gains one. The text that is no key is refused, so the count is
    // two and not three.
    ASSERT_EQ(dialog.m_wndCurrentKeys->GetCount(), 2u);
  });
  bool found = false;
  // The new key must also be among the frame's accelerators, with the same command, key and
  // exactly both modifiers.
  for (const wxAcceleratorEntry& entry : Frame().Accelerators())
    found = found || (entry.GetCommand() == WxId(ID_GO) && entry.GetKeyCode() == 'G' &&
                      entry.GetFlags() == (wxACCEL_CTRL | wxACCEL_SHIFT));
  EXPECT_TRUE(found);
}

TEST_F(CustomizeTest, ToolsPageEditsTheUserToolsWithTheMacroMenus) {
  std::vector<UserTool> saved = Frame().UserTools();
  Customize([](CCustomizeDlg& dialog) {
    dialog.NewTool();
    dialog.m_wndToolName->SetValue("&Lines");
    dialog.m_wndToolCommand->SetValue("wc");
    dialog.m_wndToolArguments->SetValue("-l ");
    // The macro goes in at the insertion point, so this is moved behind "-l " to give "-l
    // $(ItemPath)".
    dialog.m_wndToolArguments->SetInsertionPointEnd();
    dialog.InsertMacro(dialog.m_wndToolArguments, ArgumentMacros()[0].text);
    dialog.InsertMacro(dialog.m_wndToolFolder, FolderMacros()[0].text);
  });
  ASSERT_EQ(Frame().UserTools().size(), saved.size() + 1);
  EXPECT_EQ(Frame().UserTools().back(),
            (UserTool{"&Lines", "wc", "-l $(ItemPath)", "$(ItemDirectory)"}));
  // The tools must also have been written to the settings, not just set in the frame.
  EXPECT_EQ(LoadUserTools(Frame().GetSettings()), Frame().UserTools());
  // TearDown resets the customization alone, so the user tools are put back here.
  Frame().SetUserTools(saved);
}

TEST_F(CustomizeTest, VersionCheckResetsTheCustomisation) {
  Customization custom = DefaultCustomization();
  NewUserToolbar(custom, "Gone");
  Frame().ApplyCustomization(custom);
  CMemorySettings settings;
  SaveCustomization(settings, custom);
  // Saving to and loading from memory must give an equal value before the real settings are looked
  // at.
  ASSERT_EQ(LoadCustomization(settings), custom);
  CWxSettings& real = wxGetApp().Settings();
  // A second settings object is opened on the same path, so the value is read from what was stored
  // and not from the object the frame uses.
  EXPECT_EQ(LoadCustomization(CWxSettings(real.Path())), custom);  // written when applied
  real.DeleteSection("Settings");                                  // what the version check does
  // With the section gone, loading falls back to the defaults, for the customization here and for
  // the user tools in the next check.
  EXPECT_EQ(LoadCustomization(real), DefaultCustomization());
  EXPECT_EQ(UserToolsAtStart(real), DefaultUserTools("", ""));
}

}  // namespace
}  // namespace obrenta::testing
