// The Tools page of the Customize dialog, typed into with real keys: the
// tools change in the dialog while the user types and reach the settings and
// the toolbars once, when the box is left.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/uiaction.h>

#include "ide/app/customize_dialog.h"
#include "ide/app/tests/window_test_support.h"
#include "platform/user_files.h"

namespace obrenta::testing {
namespace {

std::string SettingsFileBytes() {
  std::string bytes;
  pelmora::ReadFileWhole(wxGetApp().Settings().Path(), bytes);
  return bytes;
}

class CustomizeToolsTest : public ::testing::Test {
 protected:
  void SetUp() override { m_saved = Frame().UserTools(); }
  void TearDown() override {
    Frame().m_customizeHook = nullptr;
    Frame().SetUserTools(m_saved);
    Pump();
  }
  std::vector<UserTool> m_saved;
};

// Runs the dialog shown but not modal, so real keys can reach it.
void WithCustomizeDialog(const std::function<void(CCustomizeDlg&)>& use) {
  Frame().m_customizeHook = [&use](CCustomizeDlg& dialog) {
    dialog.Show();
    dialog.Raise();
    Pump(200);
    use(dialog);
    dialog.Hide();
  };
  SendCommand(WxId(ID_VIEW_CUSTOMIZE));
}

void SelectTool(CCustomizeDlg& dialog, int index) {
  dialog.m_wndPages->SetSelection(2);
  dialog.m_wndTools->SetSelection(index);
  wxCommandEvent select(wxEVT_LISTBOX, dialog.m_wndTools->GetId());
  select.SetInt(index);
  select.SetEventObject(dialog.m_wndTools);
  dialog.m_wndTools->ProcessWindowEvent(select);
  Pump();
}

void FocusBox(wxTextCtrl* box) {
  box->SetFocus();
  box->SetInsertionPointEnd();
  ASSERT_TRUE(PumpUntil([box] { return wxWindow::FindFocus() == box; }, 5000));
}

TEST_F(CustomizeToolsTest, TypingChangesTheSettingsAndToolbarsOnceWhenTheBoxIsLeft) {
  Frame().SetUserTools({{"&Lister", "ls", "", ""}});
  Pump();
  WithCustomizeDialog([](CCustomizeDlg& dialog) {
    SelectTool(dialog, 0);
    FocusBox(dialog.m_wndToolName);
    std::string settingsBefore = SettingsFileBytes();
    wxAuiToolBar* toolbarBefore = Frame().ToolbarWindow(ID_TOOLBAR_STANDARD);
    wxUIActionSimulator keys;
    keys.Text("abc");
    ASSERT_TRUE(PumpUntil([&] { return dialog.m_wndToolName->GetValue() == "&Listerabc"; }, 5000))
        << dialog.m_wndToolName->GetValue();
    Pump(200);
    // Typed, not yet applied: the settings file and the toolbars are as they were.
    EXPECT_EQ(SettingsFileBytes(), settingsBefore);
    EXPECT_EQ(Frame().ToolbarWindow(ID_TOOLBAR_STANDARD), toolbarBefore);
    EXPECT_EQ(Frame().UserTools()[0].name, "&Lister");
    EXPECT_EQ(dialog.m_wndTools->GetString(0), "Listerabc");  // the dialog's own list follows

    // Leaving the box applies the tool, once.
    keys.Char(WXK_TAB);
    ASSERT_TRUE(PumpUntil([] { return Frame().UserTools()[0].name == "&Listerabc"; }, 5000));
    EXPECT_NE(SettingsFileBytes().find("Listerabc"), std::string::npos);
    wxMenuItem* item = Frame().GetMenuBar()->FindItem(WxId(ID_USER_TOOL_FIRST));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemLabel(), "&Listerabc");
  });
}

// Edits still in a box when the dialog closes are kept all the same.
TEST_F(CustomizeToolsTest, ClosingTheDialogAppliesWhatWasTyped) {
  Frame().SetUserTools({{"&Lister", "ls", "", ""}});
  WithCustomizeDialog([](CCustomizeDlg& dialog) {
    SelectTool(dialog, 0);
    FocusBox(dialog.m_wndToolCommand);
    wxUIActionSimulator().Text("blk");
    ASSERT_TRUE(PumpUntil([&] { return dialog.m_wndToolCommand->GetValue() == "lsblk"; }, 5000));
  });
  EXPECT_EQ(Frame().UserTools()[0].command, "lsblk");
  EXPECT_NE(SettingsFileBytes().find("lsblk"), std::string::npos);
}

// The buttons of the argument and initial-folder menus are wide enough for their label.
TEST_F(CustomizeToolsTest, MenuButtonsShowTheirLabel) {
  WithCustomizeDialog([](CCustomizeDlg& dialog) {
    dialog.m_wndPages->SetSelection(2);
    Pump();
    int buttons = 0;
    for (wxWindow* child : dialog.m_wndToolArguments->GetParent()->GetChildren())
      if (auto* button = dynamic_cast<wxButton*>(child); button && button->GetLabel() == ">") {
        ++buttons;
        EXPECT_GE(button->GetSize().x, button->GetBestSize().x);
        EXPECT_GT(button->GetClientSize().x, button->GetTextExtent(">").x);
      }
    EXPECT_EQ(buttons, 2);
  });
}

}  // namespace
}  // namespace obrenta::testing
