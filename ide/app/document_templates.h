// The document manager and the document types beside the source editor's:
// the project type (which opens the project, never a document) and the plain
// view of files that are never edited here (resource files).
#pragma once

#include <wx/docview.h>

namespace obrenta {

class CDocManager : public wxDocManager {
 public:
  // Initialised after construction, so that the file history is ours.
  CDocManager() : wxDocManager(0, false) { Initialize(); }
  // The recent-file list keeps 10 entries on the menu commands 57616 on.
  wxFileHistory* OnCreateFileHistory() override;
  // A file whose name matches no document type opens as text, in the
  // type given here.
  wxDocTemplate* FindTemplateForPath(const wxString& path) override;
  void SetTextTemplate(wxDocTemplate* text) { m_pTextTemplate = text; }

 private:
  wxDocTemplate* m_pTextTemplate = nullptr;
};

class CProjectDocTemplate : public wxDocTemplate {
 public:
  explicit CProjectDocTemplate(wxDocManager* manager);
  // Opens the path as the project (no path: a new project); never a document.
  wxDocument* CreateDocument(const wxString& path, long flags = 0) override;
};

// A document window that shows nothing of its file.
class CPlainView : public wxView {
 public:
  bool OnCreate(wxDocument* doc, long flags) override;
  void OnDraw(wxDC*) override {}
  bool OnClose(bool deleteWindow) override;

 private:
  wxDECLARE_DYNAMIC_CLASS(CPlainView);
};

}  // namespace obrenta
