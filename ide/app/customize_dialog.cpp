/*
 * Runs the Customize dialog, which edits its own Customization and list of user tools and has no
 * OK step: a successful edit refreshes the lists that show it and goes out at once through Changed
 * or ToolsChanged. Typing in the tool boxes is the exception, being stored per keystroke and
 * applied later by CommitToolEdits. List rows stand for positions in m_commandIds,
 * m_keyCommandIds, m_tools or the toolbars, so a list must be refilled whenever its data changes.
 * Filling or selecting from code sends no wx event, which is why methods call the dependent
 * refresh themselves.
 */
#include "ide/app/customize_dialog.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

#include "ide/app/frame_api.h"

namespace obrenta {

namespace {

// Button ids run on from 1300. Popup entries count up from ID_MACRO_FIRST, so the value chosen
// minus ID_MACRO_FIRST is the entry's index, and the gap up to 1400 keeps both ranges apart.
enum : int {
  ID_ADD_BUTTON = 1300,
  ID_REMOVE_BUTTON,
  ID_NEW_TOOLBAR,
  ID_RENAME_TOOLBAR,
  ID_DELETE_TOOLBAR,
  ID_RESET_TOOLBAR,
  ID_NEW_TOOL,
  ID_DELETE_TOOL,
  ID_TOOL_UP,
  ID_TOOL_DOWN,
  ID_ARGUMENT_MENU,
  ID_FOLDER_MENU,
  ID_ASSIGN_KEY,
  ID_REMOVE_KEY,
  ID_RESET_KEYS,
  ID_MACRO_FIRST = 1400,
};

wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text); }

// Runs the action when the page's button `id` is pressed.
void WhenPressed(wxWindow* page, int id, std::function<void()> action) {
  // Button events travel up to the parent window, so the page can catch them by id without keeping
  // a pointer to the button. The action is moved into the handler and lives as long as the
  // binding.
  page->Bind(
      wxEVT_BUTTON, [action = std::move(action)](wxCommandEvent&) { action(); }, id);
}

wxButton* AddButton(wxWindow* parent, wxSizer* sizer, int id, const wxString& label) {
  auto* button = new wxButton(parent, id, label);
  sizer->Add(button, 0, wxEXPAND | wxBOTTOM, 4);
  return button;
}

// A list under its label, in a column of a page.
wxListBox* AddLabelledList(wxWindow* page, wxSizer* column, const wxString& label, wxSize size,
                           int proportion) {
  column->Add(new wxStaticText(page, wxID_ANY, label));
  auto* list = new wxListBox(page, wxID_ANY, wxDefaultPosition, size);
  column->Add(list, proportion, wxEXPAND | wxBOTTOM, 4);
  return list;
}

// A column of buttons beside a list.
wxSizer* ButtonColumn(wxWindow* parent,
                      std::initializer_list<std::pair<int, const char*>> buttons) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  for (const auto& [id, label] : buttons) AddButton(parent, sizer, id, label);
  return sizer;
}

// Marks dragged text as a command, so that ordinary text dropped on a toolbar is not taken for
// one.
const char kDragPrefix[] = "obrenta-command:";

}  // namespace

// Command 32788 becomes "obrenta-command:32788", the form CommandOfDragText reads back.
wxString CommandDragText(int command) { return wxString::Format("%s%d", kDragPrefix, command); }

// Gives 0 for anything that is not a command. The prefix must match, the rest must be a whole
// number, and it must lie between 1 and 65535: "obrenta-command:70000" and "obrenta-command:12x"
// both give 0.
int CommandOfDragText(const wxString& text) {
  wxString rest;
  long command = 0;
  if (!text.StartsWith(kDragPrefix, &rest) || !rest.ToLong(&command) || command <= 0 ||
      command > 0xFFFF)
    return 0;
  return static_cast<int>(command);
}

CCustomizeDlg::CCustomizeDlg(wxWindow* parent, Customization customization,
                             std::vector<UserTool> tools, CUserImageSet userImages,
                             ApplyCustomization applyCustomization, ApplyTools applyTools)
    : wxDialog(parent, wxID_ANY, "Customize", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_customization(std::move(customization)),
      m_tools(std::move(tools)),
      m_userImages(std::move(userImages)),
      m_applyCustomization(std::move(applyCustomization)),
      m_applyTools(std::move(applyTools)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  m_wndPages = new wxNotebook(this, wxID_ANY);
  // The Commands page must come first: filling the Toolbars page ends in FillTargetToolbars, which
  // uses the target choice created on the Commands page.
  m_wndPages->AddPage(CreateCommandsPage(), "Commands");
  m_wndPages->AddPage(CreateToolbarsPage(), "Toolbars");
  m_wndPages->AddPage(CreateToolsPage(), "Tools");
  m_wndPages->AddPage(CreateKeyboardPage(), "Keyboard");
  m_wndPages->AddPage(CreateOptionsPage(), "Options");
  sizer->Add(m_wndPages, 1, wxEXPAND | wxALL, 8);
  // The button carries the cancel id so that Escape closes the dialog too. Closing takes nothing
  // back, since edits were applied as they were made.
  sizer->Add(new wxButton(this, wxID_CANCEL, "Close"), 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(sizer);
  SetEscapeId(wxID_CANCEL);
  CentreOnParent();
}

// Hands over the whole customization, not the single change, so callers must finish editing
// m_customization first. Without a callback the edit stays in the dialog.
void CCustomizeDlg::Changed() {
  if (m_applyCustomization) m_applyCustomization(m_customization);
}

void CCustomizeDlg::ToolsChanged() {
  // Cleared before the callback, so that a box losing the focus while the callback runs does not
  // apply the same edits again.
  m_bToolEditsPending = false;
  if (m_applyTools) m_applyTools(m_tools);
  // Tool names appear among the commands and among the target's buttons, so both lists are read
  // afresh.
  FillCommands();
  FillToolbarButtons();
}

// Names a command for the lists. 0 is a separator. A user tool's id is its position counted from
// ID_USER_TOOL_FIRST and its name comes from m_tools; with two tools, ID_USER_TOOL_FIRST + 2 has
// no entry and reads "User Tool 3". An id found nowhere shows as its number.
std::string CCustomizeDlg::CommandText(int command) const {
  if (command == 0) return "----";
  if (command >= ID_USER_TOOL_FIRST && command <= ID_USER_TOOL_LAST) {
    size_t index = static_cast<size_t>(command - ID_USER_TOOL_FIRST);
    return index < m_tools.size() ? PlainCommandText(m_tools[index].name)
                                  : "User Tool " + std::to_string(index + 1);
  }
  const CommandDef* def = FindCommand(command);
  return def ? PlainCommandText(def->text) : std::to_string(command);
}

// --- commands -----------------------------------------------------------------------

wxWindow* CCustomizeDlg::CreateCommandsPage() {
  auto* page = new wxPanel(m_wndPages);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  left->Add(new wxStaticText(page, wxID_ANY, "Categories:"));
  m_wndCategories = new wxListBox(page, wxID_ANY, wxDefaultPosition, wxSize(140, 220));
  m_wndCategories->Append("All Commands");
  for (const MenuDef& menu : MenuBarMenus())
    m_wndCategories->Append(FromUtf8(PlainCommandText(menu.title)));
  m_wndCategories->SetSelection(0);
  left->Add(m_wndCategories, 1, wxEXPAND);
  sizer->Add(left, 0, wxEXPAND | wxALL, 6);
  auto* middle = new wxBoxSizer(wxVERTICAL);
  m_wndCommands = AddLabelledList(page, middle, "Commands:", wxSize(200, 220), 1);
  sizer->Add(middle, 1, wxEXPAND | wxALL, 6);
  auto* right = new wxBoxSizer(wxVERTICAL);
  right->Add(new wxStaticText(page, wxID_ANY, "Toolbar or menu:"));
  m_wndTargetToolbar = new wxChoice(page, wxID_ANY);
  right->Add(m_wndTargetToolbar, 0, wxEXPAND | wxBOTTOM, 4);
  AddButton(page, right, ID_ADD_BUTTON, "&Add");
  m_wndToolbarButtons = new wxListBox(page, wxID_ANY, wxDefaultPosition, wxSize(180, 160));
  right->Add(m_wndToolbarButtons, 1, wxEXPAND | wxBOTTOM, 4);
  AddButton(page, right, ID_REMOVE_BUTTON, "&Remove");
  AddButtonImageChoice(page, right);
  sizer->Add(right, 0, wxEXPAND | wxALL, 6);
  page->SetSizer(sizer);

  m_wndCategories->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { FillCommands(); });
  m_wndCommands->Bind(wxEVT_MOTION, &CCustomizeDlg::OnCommandsMotion, this);
  m_wndTargetToolbar->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { FillToolbarButtons(); });
  WhenPressed(page, ID_ADD_BUTTON, [this] { AddSelectedCommand(); });
  WhenPressed(page, ID_REMOVE_BUTTON, [this] { RemoveSelectedButton(); });
  // Filling waits until the page's controls exist, because FillTargetToolbars selects a target and
  // so runs through FillToolbarButtons to the button list and the image box.
  FillCommands();
  FillTargetToolbars();
  return page;
}

// Category 0 is "All Commands" and category n is menu n - 1 of the menu bar, matching the rows of
// the categories list; category 1 is therefore MenuBarMenus()[0].
std::vector<int> CCustomizeDlg::CommandsOfCategory(int category) const {
  std::vector<int> commands;
  std::string menu =
      category > 0 ? MenuBarMenus()[static_cast<size_t>(category - 1)].name : std::string();
  for (const CommandDef& def : CommandTable()) {
    // A popup only opens a submenu and cannot be a button. The serial port is the exception, as a
    // toolbar can show it as a box.
    if (def.kind == MenuItemKind::Popup && def.id != ID_SERIAL_PORT) continue;
    if (def.kind == MenuItemKind::ToolList || def.rule == EnablingRule::None) continue;
    if (menu.empty() || def.menu == menu) commands.push_back(def.id);
  }
  // User tools are not in the command table, so they are added by position, both under all
  // commands and under the Tools menu.
  if (menu.empty() || menu == "Tools")
    for (size_t i = 0; i < m_tools.size(); ++i)
      commands.push_back(ID_USER_TOOL_FIRST + static_cast<int>(i));
  return commands;
}

void CCustomizeDlg::FillCommands() {
  // No selection is -1, which max turns into category 0. m_commandIds is replaced together with
  // the list, because adding and dragging look a command up by its row.
  m_commandIds = CommandsOfCategory(std::max(m_wndCategories->GetSelection(), 0));
  m_wndCommands->Clear();
  for (int command : m_commandIds) m_wndCommands->Append(FromUtf8(CommandText(command)));
}

// Goes back to "All Commands" first, since the command may be missing from the category shown. The
// list stays on that category even when the command is not found and false is returned.
bool CCustomizeDlg::SelectCommand(int command) {
  m_wndCategories->SetSelection(0);
  FillCommands();
  auto it = std::find(m_commandIds.begin(), m_commandIds.end(), command);
  if (it == m_commandIds.end()) return false;
  m_wndCommands->SetSelection(static_cast<int>(it - m_commandIds.begin()));
  return true;
}

// The targets are the toolbars, then the menus of the menu bar.
void CCustomizeDlg::FillTargetToolbars() {
  // Both are read before Clear drops the selection. At most one of them names something: a toolbar
  // row gives an id and an empty menu, a menu row gives 0 and a name.
  int id = SelectedToolbarId();
  std::string menu = SelectedTargetMenu();
  m_wndTargetToolbar->Clear();
  for (const ToolbarState& toolbar : m_customization.toolbars)
    m_wndTargetToolbar->Append(FromUtf8(toolbar.def.title));
  for (const MenuDef& def : MenuBarMenus())
    m_wndTargetToolbar->Append(FromUtf8(PlainCommandText(def.title) + " Menu"));
  // Tries the earlier toolbar, then the earlier menu, and falls back to the first toolbar, as on
  // the first fill when nothing was selected.
  if (!SelectTargetToolbar(id) && !SelectTargetMenu(menu) && !m_customization.toolbars.empty())
    SelectTargetToolbar(m_customization.toolbars.front().def.id);
}

// SetSelection sends no choice event, so the button list is refilled here. An unknown id gives
// false and leaves the selection alone.
bool CCustomizeDlg::SelectTargetToolbar(int toolbar) {
  for (size_t i = 0; i < m_customization.toolbars.size(); ++i)
    if (m_customization.toolbars[i].def.id == toolbar) {
      m_wndTargetToolbar->SetSelection(static_cast<int>(i));
      FillToolbarButtons();
      return true;
    }
  return false;
}

bool CCustomizeDlg::SelectTargetMenu(const std::string& menu) {
  const std::vector<MenuDef>& menus = MenuBarMenus();
  for (size_t i = 0; i < menus.size(); ++i)
    if (menus[i].name == menu) {
      // Menus follow the toolbars in the choice: with 5 toolbars, the menu at index 2 is row 7.
      m_wndTargetToolbar->SetSelection(static_cast<int>(m_customization.toolbars.size() + i));
      FillToolbarButtons();
      return true;
    }
  return false;
}

// Gives 0 both when nothing is selected and when the row is a menu, that is, when the index lies
// past the toolbars.
int CCustomizeDlg::SelectedToolbarId() const {
  int index = m_wndTargetToolbar ? m_wndTargetToolbar->GetSelection() : wxNOT_FOUND;
  if (index == wxNOT_FOUND || static_cast<size_t>(index) >= m_customization.toolbars.size())
    return 0;
  return m_customization.toolbars[static_cast<size_t>(index)].def.id;
}

// An empty result means the target is not a menu. Adding and removing rely on this to tell the two
// kinds of target apart. With 5 toolbars, row 7 is menu 7 - 5 = 2, and rows 0 to 4 give an empty
// name.
std::string CCustomizeDlg::SelectedTargetMenu() const {
  int index = m_wndTargetToolbar ? m_wndTargetToolbar->GetSelection() : wxNOT_FOUND;
  size_t toolbars = m_customization.toolbars.size();
  if (index == wxNOT_FOUND || static_cast<size_t>(index) < toolbars ||
      static_cast<size_t>(index) - toolbars >= MenuBarMenus().size())
    return {};
  return MenuBarMenus()[static_cast<size_t>(index) - toolbars].name;
}

// What the target holds: a toolbar's buttons, or the commands added to a menu.
void CCustomizeDlg::FillToolbarButtons() {
  // Clearing also drops the selected row, so the image box is refreshed at the end and stays
  // disabled until a button is picked again.
  m_wndToolbarButtons->Clear();
  std::vector<int> commands;
  if (const ToolbarState* toolbar = FindToolbar(m_customization, SelectedToolbarId()))
    commands = toolbar->def.buttons;
  else if (auto it = m_customization.menuCommands.find(SelectedTargetMenu());
           it != m_customization.menuCommands.end())
    commands = it->second;
  for (int command : commands) m_wndToolbarButtons->Append(FromUtf8(CommandText(command)));
  ShowSelectedButtonImage();
}

// The user's images for the buttons, when "UserImages.bmp" gave any.
void CCustomizeDlg::AddButtonImageChoice(wxWindow* page, wxSizer* column) {
  if (!m_userImages.error.empty()) {
    m_wndUserImagesError = new wxStaticText(page, wxID_ANY, FromUtf8(m_userImages.error));
    m_wndUserImagesError->Wrap(180);
    column->Add(m_wndUserImagesError, 0, wxEXPAND | wxTOP, 4);
  }
  // Without images no image box is created, and ShowSelectedButtonImage then returns at once. The
  // error text above is independent of this, so both a message and a box can appear.
  if (m_userImages.images.empty()) return;
  column->Add(new wxStaticText(page, wxID_ANY, "Button image:"), 0, wxTOP, 4);
  m_wndButtonImage = new wxBitmapComboBox(page, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                          wxDefaultSize, 0, nullptr, wxCB_READONLY);
  // Row 0 stands for no user image, which shifts the others by one: user image 0 is row 1. The
  // handler below subtracts 1 again, turning row 0 into -1.
  m_wndButtonImage->Append("Its own image");
  for (size_t i = 0; i < m_userImages.images.size(); ++i)
    m_wndButtonImage->Append(wxString::Format("User image %d", static_cast<int>(i + 1)),
                             m_userImages.images[i]);
  column->Add(m_wndButtonImage, 0, wxEXPAND | wxBOTTOM, 4);
  m_wndButtonImage->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& event) {
    GiveSelectedButtonImage(event.GetSelection() - 1);
  });
  m_wndToolbarButtons->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { ShowSelectedButtonImage(); });
  ShowSelectedButtonImage();
}

// Gives the command of the selected button if its image can be changed, otherwise 0. That covers a
// menu as target, no selection, and a separator, whose stored id is itself 0.
int CCustomizeDlg::SelectedButtonCommand() const {
  const ToolbarState* toolbar = FindToolbar(m_customization, SelectedToolbarId());
  int selection = m_wndToolbarButtons->GetSelection();
  if (!toolbar || selection == wxNOT_FOUND ||
      static_cast<size_t>(selection) >= toolbar->def.buttons.size())
    return 0;
  int command = toolbar->def.buttons[static_cast<size_t>(selection)];
  // The find box and the serial port box are controls, not buttons, so they have no image to
  // replace.
  bool box = command == CommandOfWxId(ID_EDIT_FIND_COMBO) || command == ID_SERIAL_PORT;
  return box ? 0 : command;
}

void CCustomizeDlg::ShowSelectedButtonImage() {
  if (!m_wndButtonImage) return;
  int command = SelectedButtonCommand();
  int image = command ? UserImageOf(m_customization, command) : -1;
  // A stored index can exceed the images now loaded: index 5 with 3 images shows as "Its own
  // image". Only the display changes; the stored index is kept.
  if (image >= static_cast<int>(m_userImages.images.size())) image = -1;
  m_wndButtonImage->SetSelection(image + 1);
  m_wndButtonImage->Enable(command != 0);
}

// Selects a row from code. Since that sends no list event, the image box is brought up to date by
// hand.
bool CCustomizeDlg::SelectToolbarButton(size_t index) {
  if (index >= m_wndToolbarButtons->GetCount()) return false;
  m_wndToolbarButtons->SetSelection(static_cast<int>(index));
  ShowSelectedButtonImage();
  return true;
}

// Takes -1 to give the button its own image back, so only the upper bound is tested here. When no
// suitable button is selected or SetUserImage refuses, nothing is refreshed or applied.
bool CCustomizeDlg::GiveSelectedButtonImage(int image) {
  int command = SelectedButtonCommand();
  if (!command || image >= static_cast<int>(m_userImages.images.size()) ||
      !SetUserImage(m_customization, command, image))
    return false;
  ShowSelectedButtonImage();
  Changed();
  return true;
}

void CCustomizeDlg::AddSelectedCommand() {
  int selection = m_wndCommands->GetSelection();
  if (selection == wxNOT_FOUND) return;
  int command = m_commandIds[static_cast<size_t>(selection)];
  std::string menu = SelectedTargetMenu();
  // An empty menu name sends the command to the selected toolbar. Both helpers report whether they
  // took it, and a refusal leaves the list alone and applies nothing.
  if (menu.empty() ? AddToolbarButton(m_customization, SelectedToolbarId(), command)
                   : AddMenuCommand(m_customization, menu, command)) {
    FillToolbarButtons();
    Changed();
  }
}

// Dragging a command out of the list: the toolbars take it where it is dropped.
void CCustomizeDlg::OnCommandsMotion(wxMouseEvent& event) {
  // Lets the list box go on handling the mouse itself, so selecting rows still works.
  event.Skip();
  int selection = m_wndCommands->GetSelection();
  // Mouse moves arrive all the time; a drag starts only with the left button held and a row
  // selected.
  if (!event.Dragging() || !event.LeftIsDown() || selection == wxNOT_FOUND) return;
  wxTextDataObject data(CommandDragText(m_commandIds[static_cast<size_t>(selection)]));
  wxDropSource source(data, m_wndCommands);
  // Returns once the drag has ended. The result is not needed, as the list keeps its command
  // whether or not it was dropped.
  source.DoDragDrop(wxDrag_CopyOnly);
}

// Adds a dropped command at the given position of a toolbar. The Commands page then switches to
// that toolbar, which also refills its button list, so it shows the change even if another target
// was selected.
bool CCustomizeDlg::DropCommand(int toolbar, int command, size_t position) {
  if (!AddToolbarButton(m_customization, toolbar, command, position)) return false;
  SelectTargetToolbar(toolbar);
  Changed();
  return true;
}

void CCustomizeDlg::RemoveSelectedButton() {
  int selection = m_wndToolbarButtons->GetSelection();
  std::string menu = SelectedTargetMenu();
  if (selection == wxNOT_FOUND) return;
  size_t index = static_cast<size_t>(selection);
  // The row is the index in the target's own list, which FillToolbarButtons fills in the same
  // order. The refill leaves no row selected, so pressing Remove again does nothing until another
  // is picked.
  if (menu.empty() ? RemoveToolbarButton(m_customization, SelectedToolbarId(), index)
                   : RemoveMenuCommand(m_customization, menu, index)) {
    FillToolbarButtons();
    Changed();
  }
}

// --- toolbars -----------------------------------------------------------------------

wxWindow* CCustomizeDlg::CreateToolbarsPage() {
  auto* page = new wxPanel(m_wndPages);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  m_wndToolbars = new wxCheckListBox(page, wxID_ANY, wxDefaultPosition, wxSize(220, 220));
  sizer->Add(m_wndToolbars, 1, wxEXPAND | wxALL, 6);
  sizer->Add(ButtonColumn(page, {{ID_NEW_TOOLBAR, "&New..."},
                                 {ID_RENAME_TOOLBAR, "Re&name..."},
                                 {ID_DELETE_TOOLBAR, "&Delete"},
                                 {ID_RESET_TOOLBAR, "&Reset"}}),
             0, wxALL, 6);
  page->SetSizer(sizer);
  m_wndToolbars->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent& event) {
    // For this event GetInt is the row that was ticked or cleared, which need not be the selected
    // one.
    size_t index = static_cast<size_t>(event.GetInt());
    ShowToolbar(index, m_wndToolbars->IsChecked(static_cast<unsigned>(index)));
  });
  WhenPressed(page, ID_NEW_TOOLBAR, [this] {
    // Proposes a number that counts the toolbars beyond the default ones: with 6 defaults and 8
    // toolbars in all, it offers "Custom 3".
    wxString name = wxGetTextFromUser(
        "Toolbar name:", "New Toolbar",
        wxString::Format("Custom %d", static_cast<int>(m_customization.toolbars.size() -
                                                       DefaultToolbars().size() + 1)),
        this);
    // Cancelling the prompt also gives an empty text, so nothing is created then.
    if (!name.empty()) NewToolbar(name.utf8_string());
  });
  WhenPressed(page, ID_RENAME_TOOLBAR, [this] {
    const ToolbarState* toolbar = FindToolbar(m_customization, SelectedListToolbar());
    // Checked before the prompt, so that no name is asked for when nothing is selected or the
    // toolbar is not the user's.
    if (!toolbar || !IsUserToolbar(toolbar->def.id)) return;
    wxString name =
        wxGetTextFromUser("Toolbar name:", "Rename Toolbar", FromUtf8(toolbar->def.title), this);
    if (!name.empty()) RenameSelectedToolbar(name.utf8_string());
  });
  WhenPressed(page, ID_DELETE_TOOLBAR, [this] { DeleteSelectedToolbar(); });
  WhenPressed(page, ID_RESET_TOOLBAR, [this] { ResetSelectedToolbar(); });
  FillToolbars();
  return page;
}

// Rows follow the order of m_customization.toolbars, on which ShowToolbar and SelectedListToolbar
// depend. Setting a check from code sends no event, so filling the list does not apply anything.
void CCustomizeDlg::FillToolbars() {
  int selection = m_wndToolbars->GetSelection();
  m_wndToolbars->Clear();
  for (const ToolbarState& toolbar : m_customization.toolbars) {
    unsigned index = static_cast<unsigned>(m_wndToolbars->Append(FromUtf8(toolbar.def.title)));
    m_wndToolbars->Check(index, toolbar.visible);
  }
  // The selection is restored by row, not by toolbar, and is dropped if the list has become too
  // short.
  if (selection != wxNOT_FOUND && static_cast<unsigned>(selection) < m_wndToolbars->GetCount())
    m_wndToolbars->SetSelection(selection);
  // The target choice on the Commands page lists the same toolbars and must follow a new name or a
  // changed count.
  FillTargetToolbars();
}

int CCustomizeDlg::NewToolbar(const std::string& name) {
  int id = NewUserToolbar(m_customization, name);
  // 0 means the toolbar was refused; nothing has changed then.
  if (id == 0) return 0;
  FillToolbars();
  // Selects the last row, which relies on NewUserToolbar appending the toolbar at the end.
  m_wndToolbars->SetSelection(static_cast<int>(m_customization.toolbars.size() - 1));
  SelectTargetToolbar(id);
  Changed();
  return id;
}

// Gives 0 when no row is selected. The row is used as an index without a bound check, so the list
// must be refilled before this is called after the toolbars change.
int CCustomizeDlg::SelectedListToolbar() const {
  int index = m_wndToolbars->GetSelection();
  return index == wxNOT_FOUND ? 0 : m_customization.toolbars[static_cast<size_t>(index)].def.id;
}

// Shared course of renaming, deleting and resetting: run the change on the selected toolbar, then
// refill and apply if it reports success. The change receives 0 when nothing is selected and has
// to return false for it.
bool CCustomizeDlg::ChangeSelectedToolbar(const std::function<bool(int id)>& change) {
  if (!change(SelectedListToolbar())) return false;
  FillToolbars();
  Changed();
  return true;
}

bool CCustomizeDlg::RenameSelectedToolbar(const std::string& name) {
  return ChangeSelectedToolbar([&](int id) { return RenameToolbar(m_customization, id, name); });
}

bool CCustomizeDlg::DeleteSelectedToolbar() {
  return ChangeSelectedToolbar([this](int id) {
    if (!DeleteToolbar(m_customization, id)) return false;
    // Otherwise FillToolbars would select the same row again, which now holds the toolbar after
    // the deleted one.
    m_wndToolbars->SetSelection(wxNOT_FOUND);
    return true;
  });
}

bool CCustomizeDlg::ResetSelectedToolbar() {
  return ChangeSelectedToolbar([this](int id) { return ResetToolbar(m_customization, id); });
}

// The tick is set here too, so that the list agrees when the call does not come from a click on
// it. After a click this repeats the state the box already has. An index past the end is ignored.
void CCustomizeDlg::ShowToolbar(size_t index, bool show) {
  if (index >= m_customization.toolbars.size()) return;
  m_customization.toolbars[index].visible = show;
  m_wndToolbars->Check(static_cast<unsigned>(index), show);
  Changed();
}

// --- tools ------------------------------------------------------------------------------

wxWindow* CCustomizeDlg::CreateToolsPage() {
  auto* page = new wxPanel(m_wndPages);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  m_wndTools = new wxListBox(page, wxID_ANY, wxDefaultPosition, wxSize(240, 140));
  top->Add(m_wndTools, 1, wxEXPAND | wxRIGHT, 6);
  top->Add(ButtonColumn(page, {{ID_NEW_TOOL, "&New"},
                               {ID_DELETE_TOOL, "&Delete"},
                               {ID_TOOL_UP, "Move &Up"},
                               {ID_TOOL_DOWN, "Move Do&wn"}}));
  sizer->Add(top, 1, wxEXPAND | wxALL, 6);
  // Three columns: label, box and menu button. A field without a menu gets a spacer in the third
  // cell, since the sizer fills cells in order and the next label would otherwise move up into it.
  auto* fields = new wxFlexGridSizer(3, 4, 6);
  fields->AddGrowableCol(1);
  auto addField = [page, fields](const wxString& label, wxTextCtrl*& box, int menuId) {
    fields->Add(new wxStaticText(page, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    box = new wxTextCtrl(page, wxID_ANY);
    fields->Add(box, 1, wxEXPAND);
    // As narrow as its label allows, never narrower (GTK then shows no label).
    if (menuId)
      fields->Add(new wxButton(page, menuId, ">", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT));
    else
      fields->AddSpacer(1);
  };
  addField("&Menu contents:", m_wndToolName, 0);
  addField("&Command:", m_wndToolCommand, 0);
  addField("&Arguments:", m_wndToolArguments, ID_ARGUMENT_MENU);
  addField("&Initial directory:", m_wndToolFolder, ID_FOLDER_MENU);
  sizer->Add(fields, 0, wxEXPAND | wxALL, 6);
  page->SetSizer(sizer);

  m_wndTools->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
    // Keystrokes have already gone into the tool they were typed for, so changing rows only has to
    // apply them before the boxes are loaded with the newly selected tool.
    CommitToolEdits();
    ShowSelectedTool();
  });
  // Typing changes the tool in the dialog only; the tools are applied (and
  // kept in the settings) once the box loses the focus.
  for (wxTextCtrl* box : {m_wndToolName, m_wndToolCommand, m_wndToolArguments, m_wndToolFolder}) {
    box->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { StoreToolFields(); });
    box->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
      // A text box needs the focus event for its own handling as well, so it is passed on.
      event.Skip();
      CommitToolEdits();
    });
  }
  WhenPressed(page, ID_NEW_TOOL, [this] { NewTool(); });
  WhenPressed(page, ID_DELETE_TOOL, [this] { DeleteSelectedTool(); });
  WhenPressed(page, ID_TOOL_UP, [this] { MoveSelectedTool(-1); });
  WhenPressed(page, ID_TOOL_DOWN, [this] { MoveSelectedTool(1); });
  // The argument menu and the initial-folder menu insert their names.
  auto macroMenu = [this, page](const std::vector<ToolMacro>& macros, wxTextCtrl* box) {
    wxMenu menu;
    for (size_t i = 0; i < macros.size(); ++i)
      menu.Append(ID_MACRO_FIRST + static_cast<int>(i), macros[i].menuText);
    // Dismissing the menu gives an id outside the range tested below, and nothing is inserted. A
    // choice of 1402 inserts macros[2].
    int chosen = page->GetPopupMenuSelectionFromUser(menu);
    if (chosen >= ID_MACRO_FIRST && static_cast<size_t>(chosen - ID_MACRO_FIRST) < macros.size())
      InsertMacro(box, macros[static_cast<size_t>(chosen - ID_MACRO_FIRST)].text);
  };
  // The handler outlives this method, so it keeps its own copy of the local macroMenu.
  WhenPressed(page, ID_ARGUMENT_MENU,
              [=, this] { macroMenu(ArgumentMacros(), m_wndToolArguments); });
  WhenPressed(page, ID_FOLDER_MENU, [=, this] { macroMenu(FolderMacros(), m_wndToolFolder); });
  FillTools();
  return page;
}

// Selects the same row again if it still exists, then reloads the boxes. Callers that want another
// row, or none, change the selection before or after this call.
void CCustomizeDlg::FillTools() {
  int selection = m_wndTools->GetSelection();
  m_wndTools->Clear();
  for (const UserTool& tool : m_tools) m_wndTools->Append(FromUtf8(PlainCommandText(tool.name)));
  if (selection != wxNOT_FOUND && static_cast<size_t>(selection) < m_tools.size())
    m_wndTools->SetSelection(selection);
  ShowSelectedTool();
}

// Loads the four boxes from the selected tool; with no selection they are emptied and disabled, so
// there is nothing to type into.
void CCustomizeDlg::ShowSelectedTool() {
  int selection = m_wndTools->GetSelection();
  const UserTool empty;
  const UserTool& tool = selection == wxNOT_FOUND ? empty : m_tools[static_cast<size_t>(selection)];
  // While this is set StoreToolFields does nothing. A text event arriving halfway would otherwise
  // write a mixture of the old and the new tool into m_tools.
  m_filling = true;
  m_wndToolName->ChangeValue(FromUtf8(tool.name));
  m_wndToolCommand->ChangeValue(FromUtf8(tool.command));
  m_wndToolArguments->ChangeValue(FromUtf8(tool.arguments));
  m_wndToolFolder->ChangeValue(FromUtf8(tool.initialFolder));
  for (wxTextCtrl* box : {m_wndToolName, m_wndToolCommand, m_wndToolArguments, m_wndToolFolder})
    box->Enable(selection != wxNOT_FOUND);
  m_filling = false;
}

// Copies all four boxes into the selected tool on every change of text and renames its row. It
// applies nothing but marks the edits as pending, which CommitToolEdits looks for.
void CCustomizeDlg::StoreToolFields() {
  int selection = m_wndTools->GetSelection();
  if (m_filling || selection == wxNOT_FOUND) return;
  UserTool& tool = m_tools[static_cast<size_t>(selection)];
  tool.name = m_wndToolName->GetValue().utf8_string();
  tool.command = m_wndToolCommand->GetValue().utf8_string();
  tool.arguments = m_wndToolArguments->GetValue().utf8_string();
  tool.initialFolder = m_wndToolFolder->GetValue().utf8_string();
  m_wndTools->SetString(static_cast<unsigned>(selection), FromUtf8(PlainCommandText(tool.name)));
  m_bToolEditsPending = true;
}

// Does nothing without pending edits, so moving the focus between boxes does not apply the tools
// each time.
void CCustomizeDlg::CommitToolEdits() {
  if (m_bToolEditsPending) ToolsChanged();
}

void CCustomizeDlg::NewTool() {
  if (m_tools.size() >= static_cast<size_t>(kMaxUserTools)) return;
  // The number is the new count: with two tools present the name is "&Tool 3", where the ampersand
  // marks the menu's access key.
  m_tools.push_back({"&Tool " + std::to_string(m_tools.size() + 1), "", "", ""});
  // The old row is dropped so that FillTools does not load the earlier tool. The new last row is
  // then selected and loaded before the tools are applied.
  m_wndTools->SetSelection(wxNOT_FOUND);
  FillTools();
  m_wndTools->SetSelection(static_cast<int>(m_tools.size() - 1));
  ShowSelectedTool();
  ToolsChanged();
}

void CCustomizeDlg::DeleteSelectedTool() {
  int selection = m_wndTools->GetSelection();
  if (selection == wxNOT_FOUND) return;
  m_tools.erase(m_tools.begin() + selection);
  // Keeps FillTools from selecting the tool that moved up into the deleted row. The boxes end up
  // empty and disabled.
  m_wndTools->SetSelection(wxNOT_FOUND);
  FillTools();
  ToolsChanged();
}

// A step of -1 moves the tool up and 1 moves it down; a move past either end is ignored.
void CCustomizeDlg::MoveSelectedTool(int step) {
  int selection = m_wndTools->GetSelection();
  int target = selection + step;
  // No selection is -1, and with a step of 1 the target would be 0, a valid row, so the selection
  // needs its own test.
  if (selection == wxNOT_FOUND || target < 0 || static_cast<size_t>(target) >= m_tools.size())
    return;
  std::swap(m_tools[static_cast<size_t>(selection)], m_tools[static_cast<size_t>(target)]);
  FillTools();
  // FillTools has selected the old row again, which now holds the other tool, so the selection
  // follows the moved one and the boxes are reloaded.
  m_wndTools->SetSelection(target);
  ShowSelectedTool();
  ToolsChanged();
}

// Puts the macro at the insertion point of the box. It is applied at once, because no loss of
// focus need follow that would do it.
void CCustomizeDlg::InsertMacro(wxTextCtrl* box, const std::string& text) {
  box->WriteText(FromUtf8(text));  // sends the text event that stores the field
  CommitToolEdits();
}

// --- keyboard ----------------------------------------------------------------------------

wxWindow* CCustomizeDlg::CreateKeyboardPage() {
  auto* page = new wxPanel(m_wndPages);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  m_wndKeyCommands = AddLabelledList(page, left, "Commands:", wxSize(220, 240), 1);
  sizer->Add(left, 1, wxEXPAND | wxALL, 6);
  auto* right = new wxBoxSizer(wxVERTICAL);
  m_wndCurrentKeys = AddLabelledList(page, right, "Current Keys:", wxSize(180, 90), 0);
  right->Add(new wxStaticText(page, wxID_ANY, "Press New Shortcut Key:"));
  // wxWANTS_CHARS lets the box receive keys such as Tab and Enter, which the dialog would
  // otherwise use for moving about and for its buttons.
  m_wndNewKey = new wxTextCtrl(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxWANTS_CHARS);
  right->Add(m_wndNewKey, 0, wxEXPAND | wxBOTTOM, 4);
  AddButton(page, right, ID_ASSIGN_KEY, "&Assign");
  AddButton(page, right, ID_REMOVE_KEY, "&Remove");
  AddButton(page, right, ID_RESET_KEYS, "Reset A&ll");
  sizer->Add(right, 0, wxEXPAND | wxALL, 6);
  page->SetSizer(sizer);
  m_wndKeyCommands->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { FillCurrentKeys(); });
  m_wndNewKey->Bind(wxEVT_KEY_DOWN, &CCustomizeDlg::OnNewKeyDown, this);
  WhenPressed(page, ID_ASSIGN_KEY,
              [this] { AssignKeyToSelected(m_wndNewKey->GetValue().utf8_string()); });
  WhenPressed(page, ID_REMOVE_KEY, [this] { RemoveSelectedKey(); });
  WhenPressed(page, ID_RESET_KEYS, [this] { ResetAllKeys(); });
  FillKeyCommands();
  return page;
}

void CCustomizeDlg::FillKeyCommands() {
  // This list always covers all commands and has its own ids, so filtering by category on the
  // Commands page does not disturb its rows.
  m_keyCommandIds = CommandsOfCategory(0);
  m_wndKeyCommands->Clear();
  for (int command : m_keyCommandIds) m_wndKeyCommands->Append(FromUtf8(CommandText(command)));
  FillCurrentKeys();
}

// Gives 0 when no row is selected; the methods that show, assign and remove keys take that as
// nothing to do.
int CCustomizeDlg::SelectedKeyCommand() const {
  int selection = m_wndKeyCommands->GetSelection();
  return selection == wxNOT_FOUND ? 0 : m_keyCommandIds[static_cast<size_t>(selection)];
}

void CCustomizeDlg::FillCurrentKeys() {
  m_wndCurrentKeys->Clear();
  if (int command = SelectedKeyCommand())
    for (const std::string& key : CommandKeys(m_customization, command))
      m_wndCurrentKeys->Append(FromUtf8(key));
}

// The box shows the key pressed, as the accelerator table writes it.
void CCustomizeDlg::OnNewKeyDown(wxKeyEvent& event) {
  int code = event.GetKeyCode();
  // A modifier alone is not a shortcut yet; the box keeps its text until another key is pressed
  // with it.
  if (code == WXK_SHIFT || code == WXK_CONTROL || code == WXK_ALT || code == WXK_RAW_CONTROL)
    return;
  int flags = (event.ControlDown() ? wxACCEL_CTRL : 0) | (event.AltDown() ? wxACCEL_ALT : 0) |
              (event.ShiftDown() ? wxACCEL_SHIFT : 0);
  // The event is not passed on, so the box does not also insert the character. ToRawString writes
  // the untranslated form that FromString reads back: K with Ctrl and Shift held gives
  // "Ctrl+Shift+K".
  m_wndNewKey->ChangeValue(wxAcceleratorEntry(flags, code).ToRawString());
}

void CCustomizeDlg::AssignKeyToSelected(const std::string& key) {
  int command = SelectedKeyCommand();
  wxAcceleratorEntry entry;
  // Text that wx cannot read as a key is refused here, since BuildAccelerators would skip it and
  // the list would show a shortcut that does not work.
  if (!command || key.empty() || !entry.FromString(FromUtf8(key))) return;
  AssignKey(m_customization, command, key);
  FillCurrentKeys();
  Changed();
}

void CCustomizeDlg::RemoveSelectedKey() {
  int command = SelectedKeyCommand();
  int selection = m_wndCurrentKeys->GetSelection();
  if (!command || selection == wxNOT_FOUND) return;
  // The key is removed by its text, so the rows must show keys exactly as they are stored.
  RemoveKey(m_customization, command,
            m_wndCurrentKeys->GetString(static_cast<unsigned>(selection)).utf8_string());
  FillCurrentKeys();
  Changed();
}

void CCustomizeDlg::ResetAllKeys() {
  // Drops the key changes of every command, not just those of the selected one, and asks no
  // question first.
  m_customization.keys.clear();
  FillCurrentKeys();
  Changed();
}

// --- options -------------------------------------------------------------------------------

wxWindow* CCustomizeDlg::CreateOptionsPage() {
  auto* page = new wxPanel(m_wndPages);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  m_wndTooltips = new wxCheckBox(page, wxID_ANY, "Show Screen&Tips on toolbars");
  m_wndTextLabels = new wxCheckBox(page, wxID_ANY, "Show text &labels on toolbars");
  // Setting the boxes from the stored options sends no event, so opening the dialog applies
  // nothing. After that, each click writes its option and applies it at once.
  m_wndTooltips->SetValue(m_customization.tooltips);
  m_wndTextLabels->SetValue(m_customization.textLabels);
  sizer->Add(m_wndTooltips, 0, wxALL, 6);
  sizer->Add(m_wndTextLabels, 0, wxALL, 6);
  page->SetSizer(sizer);
  m_wndTooltips->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
    m_customization.tooltips = event.IsChecked();
    Changed();
  });
  m_wndTextLabels->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
    m_customization.textLabels = event.IsChecked();
    Changed();
  });
  return page;
}

}  // namespace obrenta
