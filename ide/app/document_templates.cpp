/*
 * Fits the wx document framework to this program: it supplies the recent-file list, a fallback
 * text type, a project type that hands paths to the main frame, and a view that draws nothing.
 */
#include "ide/app/document_templates.h"

#include <wx/filehistory.h>

#include "ide/app/frame_api.h"
#include "ide/app/main_frame.h"
#include "ide/app/path_text.h"
#include "ide/app/recent_file_list.h"

namespace obrenta {

wxFileHistory* CDocManager::OnCreateFileHistory() {
  return new CRecentFileListEx(10, ID_FILE_MRU_FIRST);
}

wxDocTemplate* CDocManager::FindTemplateForPath(const wxString& path) {
  if (wxDocTemplate* found = wxDocManager::FindTemplateForPath(path)) return found;
  // Null until SetTextTemplate has been called, and then an unmatched path finds no type.
  return m_pTextTemplate;
}

CProjectDocTemplate::CProjectDocTemplate(wxDocManager* manager)
    : wxDocTemplate(manager, "Project Files (*.kprj)", "*.kprj", wxEmptyString, "kprj",
                    "Obrenta.Project", "Obrenta Project", CLASSINFO(wxDocument),
                    CLASSINFO(CPlainView)) {}

// The result is null even when the project opened, so callers cannot read it as a failure.
wxDocument* CProjectDocTemplate::CreateDocument(const wxString& path, long) {
  if (CMainFrame* frame = GetMainFrame()) {
    if (path.empty())
      frame->NewProject();
    else
      frame->OpenProject(PathFromWx(path));
  }
  return nullptr;
}

wxIMPLEMENT_DYNAMIC_CLASS(CPlainView, wxView);

bool CPlainView::OnCreate(wxDocument* doc, long flags) {
  if (!wxView::OnCreate(doc, flags)) return false;
  CChildFrame* frame = CreateChildFrame(doc, this);
  SetFrame(frame);
  frame->Show();
  return true;
}

bool CPlainView::OnClose(bool deleteWindow) {
  if (!wxView::OnClose(deleteWindow)) return false;
  // Comes after the base class has agreed, so a refused close leaves the view active.
  Activate(false);
  return true;
}

}  // namespace obrenta
