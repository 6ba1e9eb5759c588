// The "Project Explorer" pane: the current project as a tree (the project
// file at the root, the groups "Source Files", "Header Files" and
// "Resource Files" with their files), from which files are opened,
// syntax-checked and removed; a small toolbar carries the project commands.
#pragma once

#include <optional>
#include <string>

#include <wx/panel.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>

#include "ide/app/frame_api.h"
#include "ide/core/command_enabling.h"
#include "ide/core/project.h"

namespace obrenta {

// The tree control as the project fills it.
class CClassTreeWnd : public wxTreeCtrl, public IProjectTree {
 public:
  CClassTreeWnd(wxWindow* parent, wxWindowID id);

  void DeleteAllItems() override { wxTreeCtrl::DeleteAllItems(); }
  Item InsertItem(Item parent, const std::string& text, int image, bool bold) override;
  void DeleteItem(Item item) override { Delete(ToId(item)); }
  void Expand(Item item) override { wxTreeCtrl::Expand(ToId(item)); }
  void Redraw() override { Refresh(); }

  static wxTreeItemId ToId(Item item) { return wxTreeItemId(reinterpret_cast<void*>(item)); }
  static Item ToItem(const wxTreeItemId& id) { return reinterpret_cast<Item>(id.GetID()); }
};

class CFileViewBar : public wxPanel {
 public:
  CFileViewBar(wxWindow* parent, IMainFrame& frame);
  ~CFileViewBar() override;

  // The project the tree shows, or none (the tree is then empty).
  void SetProject(CPelmoraProject* project);
  CPelmoraProject* GetProject() const { return m_pProject; }

  // What the tree has selected, and the selected file's path.
  ExplorerSelection GetSelectionKind() const;
  std::string GetSelectedPath() const;
  // Runs a command of the pane (its number or its window id) on the
  // selected item; false for a command the pane does not have or that is
  // disabled now.
  bool HandleCommand(int id);
  bool IsCommandEnabled(int id) const;

  CClassTreeWnd& Tree() { return *m_wndFileView; }

 private:
  std::optional<std::string> SelectedFile() const;
  void OpenSelectedFile();
  // Opens a file of the project as a document; one that is not there is told of.
  wxDocument* OpenProjectFile(const std::string& path);
  void CompileSelectedFile();
  void RemoveSelectedFile();
  void OpenSelectedFolder();
  void CreateToolBar();
  void OnCommand(wxCommandEvent& event);
  void OnUpdateCommand(wxUpdateUIEvent& event);
  void OnItemActivated(wxTreeEvent& event);
  void OnContextMenu(wxContextMenuEvent& event);
  void OnItemMenu(wxTreeEvent& event);
  void ShowContextMenu(const wxPoint& treePoint);
  void OnSetFocus(wxFocusEvent& event);
  void OnPaint(wxPaintEvent& event);

  IMainFrame& m_frame;
  CPelmoraProject* m_pProject = nullptr;
  CClassTreeWnd* m_wndFileView = nullptr;
  wxToolBar* m_pToolBar = nullptr;
};

}  // namespace obrenta
