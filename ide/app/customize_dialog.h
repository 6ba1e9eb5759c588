// The Customize dialog: commands onto toolbars, the toolbars themselves,
// the user tools, the keys of the commands and the toolbar options. Every
// change is applied at once through the callbacks the frame gives.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/bmpcbox.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ide/app/user_images_ui.h"

#include "ide/core/customization.h"
#include "ide/core/user_tools.h"

namespace obrenta {

// The text a command carries while it is dragged from the Customize dialog.
wxString CommandDragText(int command);
// The command of such a text; 0 for any other text.
int CommandOfDragText(const wxString& text);

class CCustomizeDlg : public wxDialog {
 public:
  using ApplyCustomization = std::function<void(const Customization&)>;
  using ApplyTools = std::function<void(const std::vector<UserTool>&)>;
  // The user images are offered for the buttons when there are any; a file
  // that cannot be used is named with its reason instead.
  CCustomizeDlg(wxWindow* parent, Customization customization, std::vector<UserTool> tools,
                CUserImageSet userImages, ApplyCustomization applyCustomization,
                ApplyTools applyTools);

  wxNotebook* m_wndPages = nullptr;

  // Commands page: a command of the list onto the chosen toolbar or menu.
  wxListBox* m_wndCategories = nullptr;
  wxListBox* m_wndCommands = nullptr;
  wxChoice* m_wndTargetToolbar = nullptr;
  wxListBox* m_wndToolbarButtons = nullptr;
  bool SelectCommand(int command);
  bool SelectTargetToolbar(int toolbar);
  bool SelectTargetMenu(const std::string& menu);
  void AddSelectedCommand();
  // A command dragged from the list and dropped on a toolbar before position.
  bool DropCommand(int toolbar, int command, size_t position);
  void RemoveSelectedButton();
  // The button chosen in the target's list (a toolbar's) gets the user image
  // of that number, or its own image back for -1; false when no button that
  // shows an image is chosen or there is no such image.
  bool SelectToolbarButton(size_t index);
  bool GiveSelectedButtonImage(int image);
  wxBitmapComboBox* m_wndButtonImage = nullptr;  // with user images only
  wxStaticText* m_wndUserImagesError = nullptr;  // with an unusable file only

  // Toolbars page.
  wxCheckListBox* m_wndToolbars = nullptr;
  int NewToolbar(const std::string& name);
  bool RenameSelectedToolbar(const std::string& name);
  bool DeleteSelectedToolbar();
  bool ResetSelectedToolbar();
  void ShowToolbar(size_t index, bool show);

  // Tools page.
  wxListBox* m_wndTools = nullptr;
  wxTextCtrl* m_wndToolName = nullptr;
  wxTextCtrl* m_wndToolCommand = nullptr;
  wxTextCtrl* m_wndToolArguments = nullptr;
  wxTextCtrl* m_wndToolFolder = nullptr;
  void NewTool();
  void DeleteSelectedTool();
  void MoveSelectedTool(int step);
  // Inserts the text at the caret of the arguments or initial-folder box.
  void InsertMacro(wxTextCtrl* box, const std::string& text);
  // Applies the tools typed into the boxes, when they changed since the last time.
  void CommitToolEdits();

  // Keyboard page.
  wxListBox* m_wndKeyCommands = nullptr;
  wxListBox* m_wndCurrentKeys = nullptr;
  wxTextCtrl* m_wndNewKey = nullptr;
  void AssignKeyToSelected(const std::string& key);
  void RemoveSelectedKey();
  void ResetAllKeys();

  // Options page.
  wxCheckBox* m_wndTextLabels = nullptr;
  wxCheckBox* m_wndTooltips = nullptr;

  const Customization& GetCustomization() const { return m_customization; }
  const std::vector<UserTool>& GetTools() const { return m_tools; }

 private:
  wxWindow* CreateCommandsPage();
  wxWindow* CreateToolbarsPage();
  wxWindow* CreateToolsPage();
  wxWindow* CreateKeyboardPage();
  wxWindow* CreateOptionsPage();

  // The commands of a category ("All Commands" or a menu) with user tools.
  std::vector<int> CommandsOfCategory(int category) const;
  std::string CommandText(int command) const;
  void FillCommands();
  void FillTargetToolbars();
  void FillToolbarButtons();
  void AddButtonImageChoice(wxWindow* page, wxSizer* column);
  // The command of the button chosen on a toolbar, 0 for none (or a box).
  int SelectedButtonCommand() const;
  void ShowSelectedButtonImage();
  void FillToolbars();
  void FillTools();
  void ShowSelectedTool();
  void StoreToolFields();
  void FillKeyCommands();
  void FillCurrentKeys();
  int SelectedToolbarId() const;
  std::string SelectedTargetMenu() const;  // empty when a toolbar is the target
  int SelectedListToolbar() const;         // of the Toolbars page, 0 for none
  // Changes the toolbar selected on the Toolbars page; on success the lists
  // are refilled and the change applied.
  bool ChangeSelectedToolbar(const std::function<bool(int id)>& change);
  int SelectedKeyCommand() const;
  void Changed();
  void ToolsChanged();
  void OnNewKeyDown(wxKeyEvent& event);
  void OnCommandsMotion(wxMouseEvent& event);

  Customization m_customization;
  std::vector<UserTool> m_tools;
  CUserImageSet m_userImages;
  ApplyCustomization m_applyCustomization;
  ApplyTools m_applyTools;
  std::vector<int> m_commandIds;     // of m_wndCommands
  std::vector<int> m_keyCommandIds;  // of m_wndKeyCommands
  bool m_filling = false;
  bool m_bToolEditsPending = false;  // the boxes changed a tool not yet applied
};

}  // namespace obrenta
