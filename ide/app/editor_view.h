// The view of a source document: a source editing control in a document
// window of the main frame. It routes the frame's editor commands to the
// control and keeps the status bar's caret position up to date.
#pragma once

#include <wx/defs.h>
#include <wx/combobox.h>
#include <wx/docview.h>

#include "ide/app/editor_ctrl.h"
#include "ide/app/frame_api.h"

namespace obrenta {

class CSourceEditorView : public wxView {
 public:
  CSourceEditorView() = default;

  bool OnCreate(wxDocument* doc, long flags) override;
  void OnDraw(wxDC*) override {}
  bool OnClose(bool deleteWindow) override;
  void OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) override;
  // The window shows the document's title as it stands: the document keeps
  // its own modified mark there.
  void OnChangeFilename() override;
  wxPrintout* OnCreatePrintout() override;

  CSourceEditorCtrl* GetCtrl() const { return m_pCtrl; }

  // Enter in the Standard toolbar's find box: its text moves to the top of
  // the box's list and is searched forward from the caret, ignoring case.
  // Nothing happens unless the box has the focus and holds text.
  void FindFromBox(wxComboBox& box);

  // What the editor asks of the main frame.
  static EditorServices FrameServices(IMainFrame& frame);

 private:
  void OnEditorCommand(wxCommandEvent& event);
  void OnEditorUpdate(wxUpdateUIEvent& event);
  void OnHelpCommand(wxCommandEvent& event);
  void OnPrintPreview(wxCommandEvent& event);
  void OnPrint(wxCommandEvent& event);
  void OnCaretMoved(wxStyledTextEvent& event);

  CSourceEditorCtrl* m_pCtrl = nullptr;

  wxDECLARE_DYNAMIC_CLASS(CSourceEditorView);
};

// Puts text at the top of a find box's list (an equal entry, compared
// case-sensitively, goes first) and selects it.
void MoveToTopOfFindBox(wxComboBox& box, const wxString& text);

}  // namespace obrenta
