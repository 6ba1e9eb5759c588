// The main frame's window management: pane navigation, the caption, dropped
// files, the window placement, Print Setup and the Windows dialog,
// the tab groups.
#include <wx/dnd.h>

#include "ide/app/editor_view.h"
#include "ide/app/main_frame.h"
#include "ide/app/obrenta_app.h"
#include "ide/app/output_pane.h"
#include "ide/app/path_text.h"
#include "ide/app/print_setup.h"
#include "ide/app/screen_areas.h"
#include "ide/app/project_explorer_bar.h"
#include "ide/app/terminal_bar.h"
#include "ide/app/tab_groups.h"
#include "ide/app/windows_dialog.h"
#include "ide/core/frame_layout.h"

namespace obrenta {

namespace {

// Files dropped on the main window open as documents, a ".kprj" as the project.
class CFrameDropTarget : public wxFileDropTarget {
 public:
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
    for (const wxString& file : files) wxGetApp().OpenDocumentFile(PathFromWx(file));
    return true;
  }
};

}  // namespace

void CMainFrame::AcceptDroppedFiles() {
  SetDropTarget(new CFrameDropTarget);
  GetClientWindow()->SetDropTarget(new CFrameDropTarget);
}

bool CMainFrame::DropFiles(const std::vector<std::string>& paths) {
  wxArrayString files;
  for (const std::string& path : paths) files.push_back(PathToWx(path));
  wxDropTarget* target = GetDropTarget();
  return target && static_cast<CFrameDropTarget*>(target)->OnDropFiles(0, 0, files);
}

// --- panes ---------------------------------------------------------------------

std::vector<wxWindow*> CMainFrame::FocusCycle() {
  std::vector<wxWindow*> cycle;
  if (GetDocumentManager()->GetCurrentView()) cycle.push_back(GetClientWindow());
  for (wxWindow* pane :
       {static_cast<wxWindow*>(m_wndProjectExplorer), static_cast<wxWindow*>(m_wndOutput),
        static_cast<wxWindow*>(m_wndTerminal)})
    if (m_mgr.GetPane(pane).IsShown()) cycle.push_back(pane);
  return cycle;
}

void CMainFrame::FocusPaneOrEditor(wxWindow* target) {
  if (target != GetClientWindow()) {
    target->SetFocus();
    return;
  }
  wxView* view = GetDocumentManager()->GetCurrentView();
  if (auto* editor = dynamic_cast<CSourceEditorView*>(view); editor && editor->GetCtrl())
    editor->GetCtrl()->SetFocus();
  else if (view && view->GetFrame())
    view->GetFrame()->SetFocus();
}

void CMainFrame::FocusActiveEditor() {
  if (GetDocumentManager()->GetCurrentView()) FocusPaneOrEditor(GetClientWindow());
}

void CMainFrame::OnFirstActivate(wxActivateEvent& event) {
  event.Skip();
  if (!event.GetActive()) return;
  Unbind(wxEVT_ACTIVATE, &CMainFrame::OnFirstActivate, this);
  m_placement.Activated();
  // Left alone, the toolkit gives the focus to the first tab row.
  m_deferredFocus.MoveAfterEvent(this, [this] { FocusActiveEditor(); });
}

void CMainFrame::OnTabActivated(wxAuiNotebookEvent& event) {
  event.Skip();
  // A click on a tab leaves the focus on the tab row.
  if (dynamic_cast<wxAuiTabCtrl*>(wxWindow::FindFocus()))
    m_deferredFocus.MoveAfterEvent(this, [this] { FocusActiveEditor(); });
}

void CMainFrame::CycleFocus(int step) {
  std::vector<wxWindow*> cycle = FocusCycle();
  if (cycle.empty()) return;
  wxWindow* current = FocusedPane();
  if (!current)
    for (wxWindow* window = wxWindow::FindFocus(); window && !current; window = window->GetParent())
      if (window == GetClientWindow()) current = window;
  int count = static_cast<int>(cycle.size());
  int index = -1;
  for (int i = 0; i < count; ++i)
    if (cycle[static_cast<size_t>(i)] == current) index = i;
  int next = index < 0 ? (step > 0 ? 0 : count - 1) : ((index + step) % count + count) % count;
  FocusPaneOrEditor(cycle[static_cast<size_t>(next)]);
}

void CMainFrame::OnNextPane(wxCommandEvent&) { CycleFocus(1); }
void CMainFrame::OnPreviousPane(wxCommandEvent&) { CycleFocus(-1); }

// --- caption ---------------------------------------------------------------------

wxString CMainFrame::CaptionText() const {
  wxDocument* document = GetDocumentManager()->GetCurrentDocument();
  if (!document) return kAppTitle;
  return wxString(kAppTitle) + " - " + document->GetUserReadableName();
}

void CMainFrame::OnIdleUpdateCaption(wxIdleEvent& event) {
  event.Skip();
  wxString caption = CaptionText();
  if (GetTitle() != caption) SetTitle(caption);
}

// --- placement --------------------------------------------------------------------

void CMainFrame::RestorePlacement() {
  std::optional<WindowPlacement> placement = LoadWindowPlacement(GetSettings());
  if (!placement) return;
  placement->normal = KeepOnScreen(placement->normal, ScreenClientAreas());
  MoveToPlace(placement->normal);
  m_placement.Restore(*placement);
  if (placement->maximized) Maximize(true);
}

void CMainFrame::MoveToPlace(const Rect& r) {
  m_bMovingToPlace = true;
  SetSize(r.x, r.y, r.width, r.height);
  m_bMovingToPlace = false;
}

bool CMainFrame::IsInNormalState() const { return !IsMaximized() && !IsFullScreen() && !IsIconized(); }

void CMainFrame::DoSetSize(int x, int y, int width, int height, int sizeFlags) {
  CMainFrameBase::DoSetSize(x, y, width, height, sizeFlags);
  if (!m_bMovingToPlace && IsInNormalState()) m_placement.PlacedByProgram(ToRect(GetRect()));
}

// Tells the placement that the window is maximised, or back from a
// maximised start (which the manager may bring back at any size: it is put at
// its saved place); true when the window, in its normal state, changed as
// the placement is to take it.
bool CMainFrame::IsNormalChange() {
  if (m_bMovingToPlace) return false;
  if (IsMaximized()) m_placement.Maximized();
  if (!IsInNormalState()) return false;
  if (std::optional<Rect> back = m_placement.BackFromMaximized(ToRect(GetRect()))) {
    CallAfter([this, r = *back] { MoveToPlace(r); });
    return false;
  }
  return true;
}

// The window manager may show the window somewhere else than asked: it goes
// back to its place (its size stays as it is). The manager places the
// window before it activates it.
void CMainFrame::OnMoved(wxMoveEvent& event) {
  event.Skip();
  if (!IsNormalChange()) return;
  if (std::optional<Rect> back = m_placement.Moved(ToRect(GetRect()), wxGetMouseState().LeftIsDown()))
    CallAfter([this, r = *back] { MoveToPlace({r.x, r.y, -1, -1}); });
}

void CMainFrame::OnSized(wxSizeEvent& event) {
  event.Skip();
  if (IsNormalChange()) m_placement.Resized(ToRect(GetRect()));
}

void CMainFrame::SavePlacement() {
  if (std::optional<WindowPlacement> placement =
          m_placement.ToSave(ToRect(GetRect()), IsMaximized(), IsFullScreen() || IsIconized()))
    SaveWindowPlacement(GetSettings(), *placement);
}

// --- dialogs ---------------------------------------------------------------------

void CMainFrame::OnFilePrintSetup(wxCommandEvent&) { ShowPrintSetup(this); }

void CMainFrame::OnWindowManager(wxCommandEvent&) {
  CWindowsDlg dialog(this, *GetDocumentManager());
  dialog.ShowModal();
}

}  // namespace obrenta

namespace obrenta {

// --- tab groups --------------------------------------------------------------------

namespace {

std::string PathOfPage(wxWindow* page) {
  auto* child = dynamic_cast<CChildFrame*>(page);
  wxDocument* document = child ? child->GetDocument() : nullptr;
  return document ? KeptPath(WorkspaceDocumentOf(*document)) : std::string();
}

}  // namespace

wxWindow* CMainFrame::PageOfPath(const std::string& path) {
  for (wxObject* object : GetDocumentManager()->GetDocuments()) {
    auto* document = static_cast<wxDocument*>(object);
    if (PathFromWx(document->GetFilename()) == path && document->GetFirstView())
      return document->GetFirstView()->GetFrame();
  }
  return nullptr;
}

void CMainFrame::SaveTabGroupState() {
  SaveTabGroups(GetSettings(), CaptureTabGroups(*GetClientWindow(), PathOfPage));
}

void CMainFrame::LoadTabGroupState() {
  ApplyTabGroups(*GetClientWindow(), LoadTabGroups(GetSettings()),
                 [this](const std::string& path) { return PageOfPath(path); });
}

void CMainFrame::OnTabGroupCommand(wxCommandEvent& event) {
  wxWindow* page = GetActiveChild();
  if (!page) return;
  wxAuiNotebook& book = *GetClientWindow();
  switch (CommandOfWxId(event.GetId())) {
    case ID_TAB_NEW_HORIZONTAL: NewTabGroup(book, page, false); break;
    case ID_TAB_NEW_VERTICAL: NewTabGroup(book, page, true); break;
    case ID_TAB_MOVE_NEXT: MoveToTabGroup(book, page, 1); break;
    case ID_TAB_MOVE_PREVIOUS: MoveToTabGroup(book, page, -1); break;
    default: break;
  }
}

void CMainFrame::OnUpdateTabGroup(wxUpdateUIEvent& event) {
  wxWindow* page = GetActiveChild();
  TabGroupChoices choices = page ? TabGroupChoicesFor(*GetClientWindow(), page) : TabGroupChoices();
  switch (CommandOfWxId(event.GetId())) {
    case ID_TAB_NEW_HORIZONTAL:
    case ID_TAB_NEW_VERTICAL: event.Enable(choices.newGroup); break;
    case ID_TAB_MOVE_NEXT: event.Enable(choices.moveNext); break;
    case ID_TAB_MOVE_PREVIOUS: event.Enable(choices.movePrevious); break;
    default: break;
  }
}

wxMenu* CMainFrame::CreateTabContextMenu(bool dropping) {
  wxWindow* page = GetActiveChild();
  TabGroupChoices choices = page ? TabGroupChoicesFor(*GetClientWindow(), page) : TabGroupChoices();
  auto* menu = new wxMenu;
  auto add = [menu](int id) { menu->Append(WxId(id), wxString::FromUTF8(FindCommand(id)->text)); };
  if (choices.newGroup) {
    add(ID_TAB_NEW_HORIZONTAL);
    add(ID_TAB_NEW_VERTICAL);
  }
  if (choices.moveNext) add(ID_TAB_MOVE_NEXT);
  if (choices.movePrevious) add(ID_TAB_MOVE_PREVIOUS);
  // No docking pane is ever shown as a tabbed document, so "Tabbed
  // Document" is never allowed and stays off the menu.
  if (dropping) {
    if (menu->GetMenuItemCount() > 0) menu->AppendSeparator();
    add(ID_TAB_CANCEL);
  }
  return menu;
}

void CMainFrame::OnTabRightDown(wxAuiNotebookEvent& event) {
  if (wxWindow* page = PageOfTabEvent(event)) {
    int index = GetClientWindow()->GetPageIndex(page);
    if (index != wxNOT_FOUND) GetClientWindow()->SetSelection(static_cast<size_t>(index));
  }
  std::unique_ptr<wxMenu> menu(CreateTabContextMenu(false));
  if (menu->GetMenuItemCount() > 0) PopupMenu(menu.get());
}

void CMainFrame::OnTabEndDrag(wxAuiNotebookEvent& event) {
  event.Skip();  // the notebook ends the drag and moves tabs between rows
  wxWindow* page = PageOfTabEvent(event);
  wxPoint point = wxGetMousePosition();
  if (!page || !IsDropOutsideTabRows(*GetClientWindow(), point)) return;
  // The menu opens once the drag has ended, never inside its handler.
  CallAfter([this, page, point] {
    int index = GetClientWindow()->GetPageIndex(page);
    if (index == wxNOT_FOUND) return;
    GetClientWindow()->SetSelection(static_cast<size_t>(index));
    std::unique_ptr<wxMenu> menu(CreateTabContextMenu(true));
    PopupMenu(menu.get(), ScreenToClient(point));
  });
}

}  // namespace obrenta
