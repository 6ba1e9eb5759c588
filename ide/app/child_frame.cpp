#include "ide/app/frame_api.h"

namespace obrenta {

namespace {

// The notebook's record of its pages, which only its derived classes reach.
struct PageRecord : wxAuiNotebook {
  static wxAuiNotebookPage& Of(wxAuiNotebook& tabs, size_t index) {
    return (tabs.*&PageRecord::m_tabs).GetPage(index);
  }
};

}  // namespace

CChildFrame::CChildFrame(wxDocument* doc, wxView* view, wxAuiMDIParentFrame* parent,
                         const wxString& title) {
  // Made here, not by the base's constructor: a window of a shown frame is
  // realised as it is made, and only from here on the realisation is ours.
  Create(doc, view, parent, wxID_ANY, title);
  // The tab's tooltip is the document's full path.
  if (wxAuiMDIClientWindow* tabs = parent->GetClientWindow()) {
    int index = tabs->GetPageIndex(this);
    if (index != wxNOT_FOUND) tabs->SetPageToolTip(index, doc->GetFilename());
  }
  // The tabs make a new window the active one while it is being made,
  // before the document classes listen to its activation, and tell the
  // window it replaces that it lost it: its view stops being the current
  // one. The new window's view becomes the current one here, so the caption
  // and the document commands follow the document that is shown.
  if (view && parent->GetActiveChild() == this) view->Activate(true);
}

void CChildFrame::SetTitle(const wxString& title) {
  if (title == m_title) return;
  m_title = title;
  wxAuiMDIClientWindow* tabs = GetMDIParentFrame() ? GetMDIParentFrame()->GetClientWindow() : nullptr;
  int index = tabs ? tabs->GetPageIndex(this) : wxNOT_FOUND;
  if (index == wxNOT_FOUND) return;
  PageRecord::Of(*tabs, static_cast<size_t>(index)).caption = title;
  wxAuiTabCtrl* row = nullptr;
  int place = 0;
  if (!tabs->FindTab(this, &row, &place)) return;
  row->GetPage(static_cast<size_t>(place)).caption = title;
  row->Refresh();
}

void ActivateDocumentWindow(wxDocument& document) {
  wxView* view = document.GetFirstView();
  if (!view) return;
  view->Activate(true);
  if (auto* frame = dynamic_cast<wxAuiMDIChildFrame*>(view->GetFrame())) frame->Activate();
  if (wxWindow* frame = view->GetFrame()) frame->SetFocus();
}

CChildFrame* CreateChildFrame(wxDocument* doc, wxView* view) {
  return new CChildFrame(doc, view, TheMainFrame().GetParentFrame(), doc->GetUserReadableName());
}

}  // namespace obrenta
