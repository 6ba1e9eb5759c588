/*
 * Shows a project in a tree and runs commands on the selected item. The project fills the tree
 * through the IProjectTree calls, and the pane later turns the selected tree item back into a path
 * by asking the project. Toolbar, context menu and double click all lead to the same enabling
 * check and the same private actions, while commands that are not the pane's own are passed to the
 * top-level window. The pane does not own the project, so SetProject has to be called again before
 * a project that is gone could be used.
 */
#include "ide/app/project_explorer_bar.h"

#include <wx/artprov.h>
#include <wx/docview.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include "ide/app/editor_doc.h"
#include "ide/app/editor_text.h"
#include "ide/app/editor_view.h"
#include "ide/app/obrenta_app.h"
#include "ide/app/pane_chrome.h"
#include "ide/app/path_text.h"
#include "ide/core/project_paths.h"
#include "ide/core/text_util.h"

namespace obrenta {

namespace {

// The commands the pane runs on the tree's selection; the others of its
// toolbar and menu belong to the main frame.
// The command number of a command's number or its window id.
int CommandNumber(int id) { return CommandOfWxId(WxId(id)); }

// Splits the bound commands in two: these four run here, the rest are forwarded by OnCommand and
// OnUpdateCommand. A command added here also needs a case in HandleCommand, which otherwise
// returns false for it.
bool IsPaneCommand(int command) {
  return command == ID_EXPLORER_OPEN_FILE || command == ID_EXPLORER_COMPILE ||
         command == ID_PROJECT_REMOVE_FILE || command == ID_OPEN_CONTAINING_FOLDER;
}

// Paths are compared byte for byte, so another spelling of the same file does not match. The
// result is empty when there is no document manager.
std::vector<wxDocument*> DocumentsOf(const std::string& path) {
  std::vector<wxDocument*> found;
  if (wxDocManager* manager = wxDocManager::GetDocumentManager()) {
    for (wxDocument* document : manager->GetDocumentsVector()) {
      if (PathFromWx(document->GetFilename()) == path) found.push_back(document);
    }
  }
  return found;
}

// A picture's place in this list is the image number that InsertItem gets, from 0 for the
// executable to 4 for the hard disk, so the order must agree with the numbers the project passes.
wxImageList* MakeTreeImages() {
  wxSize size(16, 16);
  auto* images = new wxImageList(16, 16, true);
  for (const char* art :
       {wxART_EXECUTABLE_FILE, wxART_FOLDER, wxART_NORMAL_FILE, wxART_HELP_PAGE, wxART_HARDDISK})
    images->Add(wxArtProvider::GetBitmap(art, wxART_OTHER, size));
  return images;
}

}  // namespace

// ---- the tree ----

CClassTreeWnd::CClassTreeWnd(wxWindow* parent, wxWindowID id)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE | wxBORDER_NONE) {
  // AssignImageList hands the list over to the tree, which deletes it; SetImageList would leave
  // that to the pane.
  AssignImageList(MakeTreeImages());
}

// A parent of 0 makes the root item. The returned Item is the tree's own item pointer as a number,
// so it holds only until that item is deleted.
CClassTreeWnd::Item CClassTreeWnd::InsertItem(Item parent, const std::string& text, int image,
                                              bool bold) {
  wxTreeItemId id = parent == 0 ? AddRoot(ToWx(text), image, image)
                                : AppendItem(ToId(parent), ToWx(text), image, image);
  if (bold) SetItemBold(id);
  return ToItem(id);
}

// ---- the pane ----

CFileViewBar::CFileViewBar(wxWindow* parent, IMainFrame& frame)
    : wxPanel(parent, wxID_ANY), m_frame(frame) {
  CreateToolBar();
  m_wndFileView = new CClassTreeWnd(this, wxID_ANY);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pToolBar, 0, wxEXPAND);
  // The border of one pixel leaves the room in which OnPaint draws the frame.
  sizer->Add(m_wndFileView, 1, wxEXPAND | wxALL, 1);
  SetSizer(sizer);

  // These are bound on the pane itself because both its toolbar and the menu popped up over it
  // send their events here. A command missing from the list gets neither a handler nor an enabled
  // state from the pane.
  const int commands[] = {
      ID_PROJECT_NEW,        ID_PROJECT_OPEN,     ID_PROJECT_CLOSE,         ID_PROJECT_SAVE,
      ID_PROJECT_SAVE_AS,    ID_PROJECT_ADD_FILE, ID_PROJECT_REMOVE_FILE,   ID_BUILD_ALL,
      ID_EXPLORER_OPEN_FILE, ID_EXPLORER_COMPILE, ID_OPEN_CONTAINING_FOLDER};
  for (int id : commands) {
    Bind(wxEVT_MENU, &CFileViewBar::OnCommand, this, WxId(id));
    Bind(wxEVT_UPDATE_UI, &CFileViewBar::OnUpdateCommand, this, WxId(id));
  }
  m_wndFileView->Bind(wxEVT_TREE_ITEM_ACTIVATED, &CFileViewBar::OnItemActivated, this);
  m_wndFileView->Bind(wxEVT_CONTEXT_MENU, &CFileViewBar::OnContextMenu, this);
  m_wndFileView->Bind(wxEVT_TREE_ITEM_MENU, &CFileViewBar::OnItemMenu, this);
  Bind(wxEVT_SET_FOCUS, &CFileViewBar::OnSetFocus, this);
  Bind(wxEVT_PAINT, &CFileViewBar::OnPaint, this);
}

// The project belongs to the main frame and may already be gone here.
CFileViewBar::~CFileViewBar() = default;

void CFileViewBar::CreateToolBar() {
  m_pToolBar =
      new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT);
  wxSize size(16, 16);
  struct Button {
    int command;
    const char* tip;
    wxArtID art;
  };
  const Button buttons[] = {
      {ID_PROJECT_NEW, "New Project", wxART_NEW},
      {ID_PROJECT_OPEN, "Open Project", wxART_FILE_OPEN},
      {ID_PROJECT_CLOSE, "Close Project", wxART_CLOSE},
      {ID_PROJECT_SAVE, "Save Project", wxART_FILE_SAVE},
      {ID_PROJECT_SAVE_AS, "Save Project As", wxART_FILE_SAVE_AS},
      {0, nullptr, wxART_OTHER},
      {ID_PROJECT_ADD_FILE, "Add File", wxART_PLUS},
      {ID_PROJECT_REMOVE_FILE, "Remove File", wxART_MINUS},
  };
  for (const Button& b : buttons) {
    if (b.command == 0)
      m_pToolBar->AddSeparator();
    else
      m_pToolBar->AddTool(WxId(b.command), b.tip,
                          wxArtProvider::GetBitmap(b.art, wxART_TOOLBAR, size), b.tip);
  }
  // Realize has to come after the last AddTool, as the tools are laid out only then.
  m_pToolBar->Realize();
}

// With null the tree is emptied directly and no project is called, so this also works when the
// former project is already gone.
void CFileViewBar::SetProject(CPelmoraProject* project) {
  m_pProject = project;
  if (!project) {
    m_wndFileView->DeleteAllItems();
    return;
  }
  // FillTree takes no tree, so the project must be given its tree first.
  project->SetTree(m_wndFileView);
  project->FillTree();
}

// ---- selection ----

std::optional<std::string> CFileViewBar::SelectedFile() const {
  // Empty without a project, without a selection, or when the project knows no path for the item;
  // GetSelectionKind relies on the last case to tell a group from a file.
  wxTreeItemId selected = m_wndFileView->GetSelection();
  if (!m_pProject || !selected.IsOk()) return std::nullopt;
  return m_pProject->GetItemPath(CClassTreeWnd::ToItem(selected));
}

ExplorerSelection CFileViewBar::GetSelectionKind() const {
  wxTreeItemId selected = m_wndFileView->GetSelection();
  if (!m_pProject || !selected.IsOk()) return ExplorerSelection::None;
  // The root is tested before the path, so it counts as Root whatever the project returns for it.
  if (selected == m_wndFileView->GetRootItem()) return ExplorerSelection::Root;
  return SelectedFile() ? ExplorerSelection::File : ExplorerSelection::Group;
}

std::string CFileViewBar::GetSelectedPath() const { return SelectedFile().value_or(std::string()); }

// Asks the shared enabling rules as if the focus were in the explorer, since the command is meant
// for the tree's selection. A command that is not the pane's, or for which the rules give no
// answer, counts as disabled. The obrenta:: prefix is needed because this method hides the free
// function of the same name.
bool CFileViewBar::IsCommandEnabled(int id) const {
  int command = CommandNumber(id);
  EnablingState state;
  state.projectOpen = m_pProject != nullptr;
  state.focusInExplorer = true;
  state.explorerSelection = GetSelectionKind();
  state.explorerSelectedPath = GetSelectedPath();
  return IsPaneCommand(command) && obrenta::IsCommandEnabled(command, state).value_or(false);
}

// ---- commands on the selection ----

bool CFileViewBar::HandleCommand(int id) {
  int command = CommandNumber(id);
  // The check is repeated here because a caller may come without a UI update before it. A true
  // result means that the command was run, not that it succeeded: opening a file that does not
  // exist still returns true.
  if (!IsCommandEnabled(command)) return false;
  switch (command) {
    case ID_EXPLORER_OPEN_FILE: OpenSelectedFile(); break;
    case ID_EXPLORER_COMPILE: CompileSelectedFile(); break;
    case ID_PROJECT_REMOVE_FILE: RemoveSelectedFile(); break;
    case ID_OPEN_CONTAINING_FOLDER: OpenSelectedFolder(); break;
    default: return false;
  }
  return true;
}

void CFileViewBar::OpenSelectedFile() {
  if (std::optional<std::string> path = SelectedFile()) OpenProjectFile(*path);
}

wxDocument* CFileViewBar::OpenProjectFile(const std::string& path) {
  wxDocument* document = m_frame.OpenDocument(path);
  // The message is only for a file that is really absent; when the file exists but no document
  // came back, null is returned without one.
  if (!document && !PathExists(path))
    wxGetApp().MessageBox("The file\n" + PathToWx(path) + "\nof the project does not exist.",
                          wxOK | wxICON_WARNING, wxGetTopLevelParent(this));
  return document;
}

void CFileViewBar::CompileSelectedFile() {
  std::optional<std::string> path = SelectedFile();
  if (!path) return;
  // CheckSyntax gets only a path, so changed documents of the file are saved first, under their
  // present names and without asking for one.
  for (wxDocument* document : DocumentsOf(*path)) {
    if (document->IsModified()) document->OnSaveDocument(document->GetFilename());
  }
  m_pProject->CheckSyntax(*path);
}

// The file leaves the project first; an open document of it then asks
// whether to save its changes and is closed unless the user cancels.
void CFileViewBar::RemoveSelectedFile() {
  // Item and path are both read before RemoveItem, because the selection they come from may change
  // once the item leaves the tree.
  wxTreeItemId selected = m_wndFileView->GetSelection();
  std::optional<std::string> path = SelectedFile();
  if (!path) return;
  m_pProject->RemoveItem(CClassTreeWnd::ToItem(selected));
  std::vector<wxDocument*> documents = DocumentsOf(*path);
  if (!documents.empty()) documents.front()->GetDocumentManager()->CloseDocument(documents.front());
}

void CFileViewBar::OpenSelectedFolder() {
  // The root has no path in GetSelectedPath's sense, so the project's own path serves for it. Root
  // is returned only while a project is set, so m_pProject is not null in that branch.
  std::string path =
      GetSelectionKind() == ExplorerSelection::Root ? m_pProject->PathName() : GetSelectedPath();
  OpenFolderInShell(std::string(FolderPart(path)));
}

// ---- events ----

// The frame's commands on the toolbar and in the menu go to the main window.
void CFileViewBar::OnCommand(wxCommandEvent& event) {
  int command = CommandNumber(event.GetId());
  if (IsPaneCommand(command)) {
    HandleCommand(command);
    return;
  }
  wxWindow* top = wxGetTopLevelParent(this);
  // The test against this keeps the pane from sending the event to itself over and over.
  if (top && top != this) top->GetEventHandler()->ProcessEvent(event);
}

void CFileViewBar::OnUpdateCommand(wxUpdateUIEvent& event) {
  int command = CommandNumber(event.GetId());
  if (IsPaneCommand(command)) {
    event.Enable(IsCommandEnabled(command));
    return;
  }
  wxWindow* top = wxGetTopLevelParent(this);
  // The same event object is passed on, so what the main window sets with Enable reaches the tool
  // or menu item that asked.
  if (top && top != this) top->GetEventHandler()->ProcessEvent(event);
}

void CFileViewBar::OnItemActivated(wxTreeEvent& event) {
  // The item is selected first because both the enabling check and the path come from the
  // selection.
  m_wndFileView->SelectItem(event.GetItem());
  if (!IsCommandEnabled(ID_EXPLORER_OPEN_FILE)) return;
  wxDocument* document = OpenProjectFile(GetSelectedPath());
  auto* view = document ? wxDynamicCast(document->GetFirstView(), CSourceEditorView) : nullptr;
  // The focus goes through the frame instead of a direct SetFocus, as the tree is still handling
  // its own event here.
  if (view && view->GetCtrl()) m_frame.FocusAfterEvent(view->GetCtrl());
}

// Asked for with the keyboard (or over no item): the menu for the selection.
void CFileViewBar::OnContextMenu(wxContextMenuEvent& event) {
  // The position is in screen coordinates, while ShowContextMenu expects those of the tree.
  // wxDefaultPosition marks the keyboard and is passed on unconverted.
  wxPoint point = event.GetPosition();
  if (point != wxDefaultPosition) {
    int flags = 0;
    if (m_wndFileView->HitTest(m_wndFileView->ScreenToClient(point), flags).IsOk())
      return;  // the item's own menu event shows it
    point = m_wndFileView->ScreenToClient(point);
  }
  ShowContextMenu(point);
}

// Right-clicked on an item: that item is selected first.
void CFileViewBar::OnItemMenu(wxTreeEvent& event) {
  m_wndFileView->SelectItem(event.GetItem());
  ShowContextMenu(event.GetPoint());
}

void CFileViewBar::ShowContextMenu(const wxPoint& treePoint) {
  m_wndFileView->SetFocus();
  wxMenu menu;
  AppendMenuItems(menu, {{ID_EXPLORER_OPEN_FILE, "&Open File"},
                         {ID_EXPLORER_COMPILE, "&Compile"},
                         kMenuSeparator,
                         {ID_BUILD_ALL, "&Build All"},
                         kMenuSeparator,
                         {ID_PROJECT_ADD_FILE, "&Add File..."},
                         {ID_PROJECT_REMOVE_FILE, "&Remove File"},
                         kMenuSeparator,
                         {ID_OPEN_CONTAINING_FOLDER, "Open Containing &Folder"}});
  // The menu is popped up over the pane so that its commands reach the handlers bound there, which
  // is why the point is converted from tree to pane coordinates. With the tree at (1, 31) in the
  // pane, the point (10, 20) becomes (11, 51).
  wxPoint point = treePoint == wxDefaultPosition
                      ? wxDefaultPosition
                      : ScreenToClient(m_wndFileView->ClientToScreen(treePoint));
  PopupMenu(&menu, point);
}

void CFileViewBar::OnSetFocus(wxFocusEvent&) { m_wndFileView->SetFocus(); }

void CFileViewBar::OnPaint(wxPaintEvent&) {
  // Inflate(1) grows the tree's rectangle into the sizer's border: (1, 31) with size 200 x 300
  // becomes (0, 30) with size 202 x 302.
  PaintPaneFrame(*this, m_wndFileView->GetRect().Inflate(1));
}

}  // namespace obrenta
