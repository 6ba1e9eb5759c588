// The frame's tools and window management for real: user tools, pane
// navigation, the Windows dialog, tab groups, printing set-up, dropped files,
// toolbars and the keeping of all of it across a restart.
#include <dlfcn.h>

#include <gtest/gtest.h>
#include <wx/timer.h>
#include <wx/display.h>
#include <wx/uiaction.h>

#include "ide/app/editor_view.h"
#include "ide/app/goto_line_dlg.h"
#include "ide/app/output_pane.h"
#include "ide/app/project_explorer_bar.h"
#include "ide/app/tab_groups.h"
#include "ide/app/terminal_bar.h"
#include "ide/app/tests/window_test_support.h"
#include "ide/app/windows_dialog.h"
#include "ide/core/frame_layout.h"

namespace obrenta::testing {
namespace {

class FrameFeaturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Frame().CloseProject();
        SendCommand(WxId(ID_WINDOW_CLOSE_ALL));
        Frame().Output().ClearOutput();
        Pump();
    }
    void TearDown() override {
        SendCommand(WxId(ID_WINDOW_CLOSE_ALL));
        Pump();
    }
    // A source file in a scratch folder, opened as a document.
    static std::string OpenScratchSource(const std::string& name) {
        std::string path = MakeScratchFolder() + name;
        WriteTextFile(path, "int x;\n");
        EXPECT_NE(Frame().OpenDocument(path), nullptr);
        Pump();
        return path;
    }
};

TEST_F(FrameFeaturesTest, UserToolRunsForTheActiveDocumentAndItsOutputReachesTheOutputPane) {
    std::string path = OpenScratchSource("blink.c");
    std::string folder = path.substr(0, path.rfind('/'));
    std::vector<UserTool> saved = Frame().UserTools();
    Frame().SetUserTools({{"&Echo", "echo", "tool-says $(ItemFilename)$(ItemExtension)", ""},
                          {"&Where", "pwd", "", "$(ItemDirectory)"}});
    wxMenuItem* item = Frame().GetMenuBar()->FindItem(WxId(ID_USER_TOOL_FIRST));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemLabel(), "&Echo");
    EXPECT_EQ(Frame().GetMenuBar()->FindItem(WxId(ID_USER_TOOL_FIRST + 2)), nullptr);
    SendCommand(WxId(ID_USER_TOOL_FIRST));
    EXPECT_TRUE(PumpUntil([] { return OutputHas("tool-says blink.c"); }, 10000));
    SendCommand(WxId(ID_USER_TOOL_FIRST + 1));
    EXPECT_TRUE(PumpUntil([&] { return OutputHas(folder); }, 10000));
    Frame().SetUserTools(saved);
}

TEST_F(FrameFeaturesTest, DefaultUserToolsFillTheToolsMenu) {
    ASSERT_GE(Frame().UserTools().size(), 4u);
    EXPECT_EQ(Frame().UserTools()[2].name, "&Windows Explorer");
    EXPECT_NE(Frame().GetMenuBar()->FindItem(WxId(ID_USER_TOOL_FIRST + 3)), nullptr);
}

// The window that holds the keyboard focus, as one of the panes, the
// document area, or none.
wxWindow* FocusArea() {
    for (wxWindow* window = wxWindow::FindFocus(); window; window = window->GetParent())
        if (window == &Frame().Output() || window == &Frame().Terminal() || window == &Frame().ProjectExplorer() ||
            window == Frame().GetClientWindow())
            return window;
    return nullptr;
}

TEST_F(FrameFeaturesTest, F6AndShiftF6CycleTheEditorAndThePanes) {
    OpenScratchSource("cycle.c");
    Frame().Raise();
    auto* view = wxDynamicCast(Frame().GetDocumentManager()->GetCurrentView(), CSourceEditorView);
    ASSERT_NE(view, nullptr);
    view->GetCtrl()->SetFocus();
    ASSERT_TRUE(PumpUntil([] { return FocusArea() == Frame().GetClientWindow(); }, 3000));
    wxUIActionSimulator keys;
    const std::vector<wxWindow*> order{&Frame().ProjectExplorer(), &Frame().Output(), &Frame().Terminal(),
                                       Frame().GetClientWindow()};
    for (wxWindow* expected : order) {
        keys.Char(WXK_F6);
        EXPECT_TRUE(PumpUntil([expected] { return FocusArea() == expected; }, 3000)) << expected->GetName();
    }
    keys.Char(WXK_F6, wxMOD_SHIFT);
    EXPECT_TRUE(PumpUntil([] { return FocusArea() == &Frame().Terminal(); }, 3000));
    // A hidden pane is left out.
    Frame().ShowPane(&Frame().Output(), false);
    Frame().Terminal().SetFocus();
    ASSERT_TRUE(PumpUntil([] { return FocusArea() == &Frame().Terminal(); }, 3000));
    SendCommand(WxId(ID_PREV_PANE));
    EXPECT_TRUE(PumpUntil([] { return FocusArea() == &Frame().ProjectExplorer(); }, 3000));
    Frame().ShowPane(&Frame().Output(), true);
}

TEST_F(FrameFeaturesTest, CaptionShowsTheActiveDocument) {
    EXPECT_EQ(Frame().GetTitle(), "Pelmora IDE");
    OpenScratchSource("caption.c");
    EXPECT_EQ(Frame().GetTitle(), "Pelmora IDE - caption.c");
}

TEST_F(FrameFeaturesTest, WindowsDialogClosesTwoDocumentsAtOnce) {
    OpenScratchSource("one.c");
    OpenScratchSource("two.c");
    std::string third = OpenScratchSource("three.c");
    CWindowsDlg dialog(&Frame(), *Frame().GetDocumentManager());
    ASSERT_EQ(dialog.m_wndList->GetCount(), 3u);
    EXPECT_EQ(dialog.FindWindow(wxID_HELP), nullptr);
    dialog.m_wndList->DeselectAll();
    dialog.m_wndList->SetSelection(0);
    dialog.m_wndList->SetSelection(1);
    wxCommandEvent close(wxEVT_BUTTON, ID_WINDOWS_CLOSE);
    dialog.OnCloseWindows(close);
    Pump();
    ASSERT_EQ(Frame().GetDocumentManager()->GetDocuments().GetCount(), 1u);
    EXPECT_EQ(Frame().ActiveDocumentPath(), third);
    EXPECT_EQ(dialog.m_wndList->GetCount(), 1u);
}

// Answers the next modal dialog, a native one included, with Cancel.
class DialogCanceller : public wxTimer {
public:
    DialogCanceller() { StartOnce(300); }
    bool cancelled = false;
    void Notify() override {
        using ListFn = void* (*)();
        using ResponseFn = void (*)(void*, int);
        using BoolFn = int (*)(void*);
        auto list = reinterpret_cast<ListFn>(dlsym(RTLD_DEFAULT, "gtk_window_list_toplevels"));
        auto respond = reinterpret_cast<ResponseFn>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
        auto modal = reinterpret_cast<BoolFn>(dlsym(RTLD_DEFAULT, "gtk_window_get_modal"));
        auto visible = reinterpret_cast<BoolFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_visible"));
        struct Node { void* data; Node* next; Node* prev; };
        if (list && respond && modal && visible)
            for (auto* node = static_cast<Node*>(list()); node; node = node->next)
                if (modal(node->data) && visible(node->data)) {
                    respond(node->data, -6);  // cancel
                    cancelled = true;
                }
        if (!cancelled)
            Start(300, true);
    }
};

TEST_F(FrameFeaturesTest, PrintSetupOpensAndCloses) {
    DialogCanceller canceller;
    SendCommand(WxId(ID_FILE_PRINT_SETUP));
    EXPECT_TRUE(canceller.cancelled);
}

TEST_F(FrameFeaturesTest, DroppingAProjectFileOpensItAsTheProject) {
    std::string folder = MakeScratchFolder();
    WriteTextFile(folder + "main.c", "void main(void) {}\n");
    WriteTextFile(folder + "drop.kprj", "[Obrenta]\r\nVersion=0x0100\r\n[Source Files]\r\nFile0=main.c\r\n");
    EXPECT_TRUE(Frame().DropFiles({folder + "drop.kprj", folder + "main.c"}));
    ASSERT_NE(Frame().GetProject(), nullptr);
    EXPECT_EQ(Frame().GetProject()->PathName(), folder + "drop.kprj");
    EXPECT_EQ(Frame().ActiveDocumentPath(), folder + "main.c");
    PumpUntil([] { return !Frame().GetProject()->IsUpdatingTags(); });
}

TEST_F(FrameFeaturesTest, GoToLineDialogTakesUnsignedNumbersOnly) {
    CGotoLineDlg dialog(&Frame(), 12);
    EXPECT_EQ(dialog.GetTitle(), "Go To");
    EXPECT_EQ(dialog.m_wndLine->GetValue(), "12");
    EXPECT_EQ(dialog.FindWindow(wxID_OK)->GetLabel(), "&Go To");
    EXPECT_EQ(dialog.FindWindow(wxID_CANCEL)->GetLabel(), "Close");
    dialog.m_wndLine->ChangeValue("4294967295");
    EXPECT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(dialog.m_nLine, 4294967295u);
    dialog.m_wndLine->ChangeValue("");
    EXPECT_FALSE(dialog.TransferDataFromWindow());
}

TEST_F(FrameFeaturesTest, RecentListsShowShortenedNames) {
    wxFileHistory& recent = wxGetApp().RecentFiles();
    std::string path = "/home/someone/projects/pelmora/examples/blink/main.c";
    recent.AddFileToHistory(wxString::FromUTF8(path));
    wxMenuItem* item = Frame().GetMenuBar()->FindItem(ID_FILE_MRU_FIRST);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemLabel(), "&1 /home/.../blink/main.c");
    recent.RemoveFileFromHistory(0);
}

TEST_F(FrameFeaturesTest, WindowPlacementIsKeptAndBroughtBackOnScreen) {
    wxRect before = Frame().GetRect();
    Frame().SetSize(40, 30, 700, 500);
    Pump();
    Frame().SavePlacement();
    Frame().SetSize(0, 0, 300, 200);
    Frame().RestorePlacement();
    Pump();
    EXPECT_EQ(Frame().GetSize(), wxSize(700, 500));
    SaveWindowPlacement(Frame().GetSettings(), {{9000, 9000, 640, 480}, false});
    Frame().RestorePlacement();
    Pump();
    wxRect screen = wxDisplay(0u).GetClientArea();
    EXPECT_TRUE(screen.Contains(Frame().GetRect())) << Frame().GetRect().x;
    Frame().SetSize(before);
}

}  // namespace
}  // namespace obrenta::testing

namespace obrenta::testing {
namespace {

std::vector<std::string> DocumentsOfGroup(size_t group) {
    std::vector<std::string> paths;
    std::vector<wxAuiTabCtrl*> groups = TabGroupsOf(*Frame().GetClientWindow());
    if (group >= groups.size())
        return paths;
    for (size_t i = 0; i < groups[group]->GetPageCount(); ++i) {
        auto* child = dynamic_cast<CChildFrame*>(groups[group]->GetPage(i).window);
        paths.push_back(child->GetDocument()->GetFilename().utf8_string());
    }
    return paths;
}

TEST(TabGroupTest, VerticalGroupIsMadeMovedAndRestoredAfterARestart) {
    std::string folder = MakeScratchFolder();
    for (const char* name : {"a.c", "b.c", "c.c"}) {
        WriteTextFile(folder + name, "int x;\n");
        ASSERT_NE(Frame().OpenDocument(folder + name), nullptr);
    }
    Pump();
    EXPECT_FALSE(IsEnabled(WxId(ID_TAB_MOVE_NEXT)));
    ASSERT_TRUE(IsEnabled(WxId(ID_TAB_NEW_VERTICAL)));
    SendCommand(WxId(ID_TAB_NEW_VERTICAL));  // c.c, the active one, goes right
    Pump();
    ASSERT_EQ(TabGroupsOf(*Frame().GetClientWindow()).size(), 2u);
    EXPECT_EQ(DocumentsOfGroup(1), (std::vector<std::string>{folder + "c.c"}));
    // b.c follows it into the new group.
    auto* b = wxDynamicCast(Frame().GetDocumentManager()->GetDocuments()[1], wxDocument);
    b->GetFirstView()->Activate(true);
    Frame().GetClientWindow()->SetSelection(Frame().GetClientWindow()->GetPageIndex(b->GetFirstView()->GetFrame()));
    Pump();
    ASSERT_TRUE(IsEnabled(WxId(ID_TAB_MOVE_NEXT)));
    SendCommand(WxId(ID_TAB_MOVE_NEXT));
    Pump();
    EXPECT_EQ(DocumentsOfGroup(0), (std::vector<std::string>{folder + "a.c"}));
    EXPECT_EQ(DocumentsOfGroup(1), (std::vector<std::string>{folder + "c.c", folder + "b.c"}));
    {
        std::unique_ptr<wxMenu> menu(Frame().CreateTabContextMenu(false));
        EXPECT_NE(menu->FindItem(WxId(ID_TAB_MOVE_PREVIOUS)), nullptr);
        EXPECT_EQ(menu->FindItem(WxId(ID_TAB_MOVE_NEXT)), nullptr);
    }

    RestartFrame();
    std::vector<wxAuiTabCtrl*> groups = TabGroupsOf(*Frame().GetClientWindow());
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_GT(groups[1]->GetScreenRect().x, groups[0]->GetScreenRect().x);  // side by side
    EXPECT_EQ(DocumentsOfGroup(0), (std::vector<std::string>{folder + "a.c"}));
    EXPECT_EQ(DocumentsOfGroup(1), (std::vector<std::string>{folder + "c.c", folder + "b.c"}));
    SendCommand(WxId(ID_WINDOW_CLOSE_ALL));
    Pump();
}

}  // namespace
}  // namespace obrenta::testing
