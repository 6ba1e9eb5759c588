#include "ide/app/frame_api.h"

namespace obrenta {

CChildFrame::CChildFrame(wxDocument* doc, wxView* view, wxAuiMDIParentFrame* parent,
                         const wxString& title)
    : CChildFrameBase(doc, view, parent, wxID_ANY, title) {
  // The tab's tooltip is the document's full path.
  if (wxAuiMDIClientWindow* tabs = parent->GetClientWindow()) {
    int index = tabs->GetPageIndex(this);
    if (index != wxNOT_FOUND) tabs->SetPageToolTip(index, doc->GetFilename());
  }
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
