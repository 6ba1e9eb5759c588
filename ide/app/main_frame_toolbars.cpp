// The main frame's toolbars as the user customised them: built from the
// customisation, the "Customize..." button on each, the right-click menu of
// bars and panes, the View menu's list of toolbars and the Customize dialog.
#include <wx/dnd.h>

#include "ide/app/command_ui.h"
#include "ide/app/customize_dialog.h"
#include "ide/app/main_frame.h"
#include "ide/app/obrenta_app.h"

namespace obrenta {

namespace {

// A toolbar takes the commands dragged from the Customize dialog.
class CToolbarDropTarget : public wxTextDropTarget {
 public:
  // The toolbar owns this target through SetDropTarget, so the reference to it stays good for as
  // long as drops can arrive.
  CToolbarDropTarget(CMainFrame& frame, wxAuiToolBar& bar, int toolbar)
      : m_frame(frame), m_bar(bar), m_toolbar(toolbar) {}
  bool OnDropText(wxCoord x, wxCoord y, const wxString& text) override {
    int command = CommandOfDragText(text);
    // Zero stands for text that names no command; returning false refuses the drop.
    if (command == 0) return false;
    // Before the button under the mouse, else at the end.
    size_t position = SIZE_MAX;
    // The toolbar gives the hit item as a pointer, so its index is found by comparing addresses:
    // over the third tool, position becomes 2. With no item under the mouse it stays SIZE_MAX.
    if (wxAuiToolBarItem* item = m_bar.FindToolByPosition(x, y))
      for (size_t i = 0; i < m_bar.GetToolCount(); ++i)
        if (m_bar.FindToolByIndex(static_cast<int>(i)) == item) position = i;
    return m_frame.DropCommandOnToolbar(m_toolbar, command, position);
  }

 private:
  CMainFrame& m_frame;
  wxAuiToolBar& m_bar;
  int m_toolbar;
};

// The docking manager finds a pane by this name. A user toolbar's name is built from its id, 7
// giving "Toolbar7", so it does not depend on the title.
wxString PaneName(const ToolbarDef& def) {
  return IsUserToolbar(def.id) ? wxString::Format("Toolbar%d", def.id)
                               : wxString::FromUTF8(def.title);
}

}  // namespace

// Gives the tool's own name, or a numbered one for a slot without a tool: with two tools,
// ID_USER_TOOL_FIRST + 2 has index 2 and yields "User Tool 3". A command below the range wraps the
// index round, but the range check returns an empty string before the index is used.
std::string CMainFrame::UserToolLabel(int command) const {
  size_t index = static_cast<size_t>(command - ID_USER_TOOL_FIRST);
  if (command < ID_USER_TOOL_FIRST || command > ID_USER_TOOL_LAST) return {};
  return index < m_userTools.size() ? m_userTools[index].name
                                    : "User Tool " + std::to_string(index + 1);
}

// Pairs the two lists by index, so m_toolbars must be filled in the order of the customisation.
// Both lengths are checked because ApplyCustomization replaces the customisation while the old
// toolbars still stand. Null for an unknown id.
wxAuiToolBar* CMainFrame::ToolbarWindow(int id) const {
  for (size_t i = 0; i < m_toolbars.size() && i < m_customization.toolbars.size(); ++i)
    if (m_customization.toolbars[i].def.id == id) return m_toolbars[i];
  return nullptr;
}

// Appends one window for each toolbar state, so m_toolbars must be empty on entry. The panes are
// added without laying them out: the caller has to call m_mgr.Update() afterwards.
void CMainFrame::BuildToolBars() {
  long style = wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_GRIPPER | wxAUI_TB_OVERFLOW;
  if (m_customization.textLabels) style |= wxAUI_TB_TEXT;
  if (!m_customization.tooltips) style |= wxAUI_TB_NO_TOOLTIPS;
  auto controls = [this](wxAuiToolBar& bar, int command) { return MakeToolControl(bar, command); };
  auto otherLabel = [this](int command) { return UserToolLabel(command); };
  auto userImage = [this](int command) {
    return m_UserImages.Bitmap(UserImageOf(m_customization, command));
  };
  // Each row counts its own positions: a built-in, a user and another built-in toolbar get row 0
  // position 0, row 1 position 0 and row 0 position 1.
  int builtIn = 0, user = 0;
  for (const ToolbarState& state : m_customization.toolbars) {
    auto* bar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, style);
    FillToolbar(*bar, state.def, controls, otherLabel, userImage);
    // Every toolbar ends its overflow menu with "Customize...".
    wxAuiToolBarItem customize;
    customize.SetId(WxId(ID_VIEW_CUSTOMIZE));
    customize.SetLabel(wxString::FromUTF8(PlainCommandText(FindCommand(ID_VIEW_CUSTOMIZE)->text)) +
                       "...");
    customize.SetKind(wxITEM_NORMAL);
    wxAuiToolBarItemArray append;
    append.Add(customize);
    bar->SetCustomOverflowItems(wxAuiToolBarItemArray(), append);
    bar->SetDropTarget(new CToolbarDropTarget(*this, *bar, state.def.id));
    bar->Bind(wxEVT_AUITOOLBAR_RIGHT_CLICK, [this](wxAuiToolBarEvent&) { ShowBarsMenu(); });
    // Mouse events do not travel up to the parent window, so the frame's own right-click handler
    // does not see clicks on a bar.
    bar->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent&) { ShowBarsMenu(); });
    bool isUser = IsUserToolbar(state.def.id);
    m_mgr.AddPane(bar, wxAuiPaneInfo()
                           .Name(PaneName(state.def))
                           .Caption(wxString::FromUTF8(state.def.title))
                           .ToolbarPane()
                           .Top()
                           .Row(isUser ? 1 : 0)
                           .Position(isUser ? user++ : builtIn++)
                           .Show(state.visible));
    m_toolbars.push_back(bar);
  }
  // Titles, order and visibility may all differ from the last build, so the menu is filled afresh.
  FillToolbarsMenu();
}

// The new state must be in place before RebuildToolBars, which reads it for menus and bars. Until
// that is done, ToolbarWindow would match new ids with old windows.
void CMainFrame::ApplyCustomization(const Customization& customization) {
  m_customization = customization;
  SaveCustomization(GetSettings(), m_customization);
  WriteSettings();
  RebuildToolBars();
}

// The commands the user put into menus stand at their ends, after a separator.
void CMainFrame::FillCustomMenuItems() {
  // Each item is destroyed through the menu that holds it, which deletes it; the list is cleared
  // at once so that the next call does not meet dead pointers.
  for (wxMenuItem* item : m_customMenuItems) item->GetMenu()->Destroy(item);
  m_customMenuItems.clear();
  wxMenuBar* bar = GetMenuBar();
  for (const auto& [name, commands] : m_customization.menuCommands) {
    int index = bar->FindMenu(wxString::FromUTF8(name));
    if (index == wxNOT_FOUND || commands.empty()) continue;
    wxMenu* menu = bar->GetMenu(static_cast<size_t>(index));
    // The separator is recorded like the commands, so it goes with them at the next fill.
    m_customMenuItems.push_back(menu->AppendSeparator());
    for (int command : commands) {
      const CommandDef* def = FindCommand(command);
      // A command without an entry in the command table is labelled as a user tool.
      wxString text = def ? MenuTextWithKey(*def) : wxString::FromUTF8(UserToolLabel(command));
      m_customMenuItems.push_back(menu->Append(WxId(command), text));
    }
  }
}

// Changes just the pane flags; the change shows on screen after the next m_mgr.Update().
void CMainFrame::ShowToolbarsAsCustomized() {
  for (const ToolbarState& state : m_customization.toolbars)
    if (wxAuiToolBar* bar = ToolbarWindow(state.def.id)) m_mgr.GetPane(bar).Show(state.visible);
}

void CMainFrame::RebuildToolBars() {
  FillCustomMenuItems();
  // The boxes outlive their toolbars: they wait on the frame until placed again.
  for (wxControl* control :
       {static_cast<wxControl*>(m_pFindCombo), static_cast<wxControl*>(m_pPortCombo)})
    if (control) {
      // Destroying a toolbar destroys its child windows, so the boxes must have the frame as
      // parent by then. The sizer has to let go of them too, or it would keep laying out controls
      // that moved away.
      if (wxSizer* sizer = control->GetContainingSizer()) sizer->Detach(control);
      control->Hide();
      control->Reparent(this);
    }
  // The old toolbars go once the event that led here is over (it may come
  // from one of them).
  for (wxAuiToolBar* bar : m_toolbars) {
    m_mgr.DetachPane(bar);
    bar->Hide();
    wxTheApp->ScheduleForDestruction(bar);
  }
  // BuildToolBars appends, so old entries left here would shift the index pairing that
  // ToolbarWindow relies on.
  m_toolbars.clear();
  BuildToolBars();
  SetAccelerators();
  UpdatePortCombo();
  // One update at the end lays out the removed and the added panes together.
  m_mgr.Update();
}

// --- showing and hiding --------------------------------------------------------------

void CMainFrame::ShowToolbar(int id, bool show) {
  // The state is changed inside m_customization itself, which is then saved; an id without a state
  // or a window changes nothing.
  ToolbarState* state = FindToolbar(m_customization, id);
  wxAuiToolBar* bar = ToolbarWindow(id);
  if (!state || !bar) return;
  state->visible = show;
  SaveCustomization(GetSettings(), m_customization);
  WriteSettings();
  m_mgr.GetPane(bar).Show(show);
  m_mgr.Update();
}

// Asks the docking manager, which knows what is on screen, not the visible flag of the
// customisation.
bool CMainFrame::IsToolbarShown(int id) {
  wxAuiToolBar* bar = ToolbarWindow(id);
  return bar && m_mgr.GetPane(bar).IsShown();
}

int CMainFrame::ToolbarOfWxId(int wxId) const {
  int id = CommandOfWxId(wxId);
  return FindToolbar(m_customization, id) ? id : wxId;  // some toolbar ids are below the wx limit
}

void CMainFrame::OnToggleToolbar(wxCommandEvent& event) {
  int id = ToolbarOfWxId(event.GetId());
  ShowToolbar(id, !IsToolbarShown(id));
}

void CMainFrame::OnUpdateToolbarToggle(wxUpdateUIEvent& event) {
  int id = ToolbarOfWxId(event.GetId());
  event.Enable(ToolbarWindow(id) != nullptr);
  event.Check(IsToolbarShown(id));
}

// Binds the whole range of user toolbar ids up front, so a toolbar created later needs no binding
// of its own. Ids without a window are disabled by OnUpdateToolbarToggle.
void CMainFrame::BindToolbarToggles() {
  std::vector<int> ids;
  for (const ToolbarDef& def : DefaultToolbars()) ids.push_back(def.id);
  for (int id = ID_USER_TOOLBAR_FIRST; id <= ID_USER_TOOLBAR_LAST; ++id) ids.push_back(id);
  for (int id : ids) {
    Bind(wxEVT_MENU, &CMainFrame::OnToggleToolbar, this, WxId(id));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateToolbarToggle, this, WxId(id));
  }
  Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& event) {
    event.Skip();
    ShowBarsMenu();
  });
}

// The toolbars, one check item each.
void CMainFrame::AppendToolbarItems(wxMenu& menu) const {
  for (const ToolbarState& state : m_customization.toolbars)
    menu.AppendCheckItem(WxId(state.def.id), wxString::FromUTF8(state.def.title))
        ->Check(state.visible);
}

void CMainFrame::FillToolbarsMenu() {
  if (!m_pToolbarsMenu) return;
  while (m_pToolbarsMenu->GetMenuItemCount() > 0)
    m_pToolbarsMenu->Destroy(m_pToolbarsMenu->FindItemByPosition(0));
  AppendToolbarItems(*m_pToolbarsMenu);
}

// The caller owns the menu. The toolbar items get their check marks here, the pane items do not.
// FindCommand's result is used unchecked, so these commands must stay in the command table.
wxMenu* CMainFrame::CreateBarsMenu() const {
  auto* menu = new wxMenu;
  AppendToolbarItems(*menu);
  menu->AppendSeparator();
  for (int pane : {ID_VIEW_PROJECT_EXPLORER, ID_VIEW_OUTPUT, ID_VIEW_TERMINAL})
    menu->AppendCheckItem(WxId(pane), wxString::FromUTF8(FindCommand(pane)->text));
  menu->AppendSeparator();
  menu->Append(WxId(ID_VIEW_CUSTOMIZE), wxString::FromUTF8(FindCommand(ID_VIEW_CUSTOMIZE)->text));
  return menu;
}

void CMainFrame::ShowBarsMenu() {
  std::unique_ptr<wxMenu> menu(CreateBarsMenu());
  // PopupMenu returns once the menu is closed, so the menu can be freed at the end of this
  // function.
  PopupMenu(menu.get());
}

// --- the Customize dialog ----------------------------------------------------------

void CMainFrame::OnViewCustomize(wxCommandEvent&) {
  CCustomizeDlg dialog(
      this, m_customization, m_userTools, m_UserImages,
      [this](const Customization& customization) { ApplyCustomization(customization); },
      [this](const std::vector<UserTool>& tools) { SetUserTools(tools); });
  // Set while the dialog lives on this stack frame; DropCommandOnToolbar reaches the dialog
  // through it and refuses drops when it is null.
  m_pCustomizeDlg = &dialog;
  if (m_customizeHook)
    m_customizeHook(dialog);
  else
    dialog.ShowModal();
  // Runs however the dialog was ended, and before the pointer is cleared.
  dialog.CommitToolEdits();
  m_pCustomizeDlg = nullptr;
}

bool CMainFrame::DropCommandOnToolbar(int toolbar, int command, size_t position) {
  // Commands are dragged from the Customize dialog only.
  return m_pCustomizeDlg && m_pCustomizeDlg->DropCommand(toolbar, command, position);
}

}  // namespace obrenta
