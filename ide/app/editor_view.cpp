/*
 * Ties a source editing control to wxWidgets' document/view framework. OnCreate builds the child
 * frame and the control, then binds the command events, the save point events and the caret
 * events, so later work arrives through those handlers. Commands and menu updates go to the
 * control first and are skipped when it declines them, which lets the frame handle them. Printing
 * and preview both format the control's text through CSourcePrintout. m_pCtrl is set in OnCreate
 * and becomes null once OnClose has destroyed the frame, so most handlers test it first.
 */
#include "ide/app/editor_view.h"

#include <algorithm>
#include <memory>

#include <wx/filename.h>
#include <wx/print.h>
#include <wx/sizer.h>
#include <wx/stdpaths.h>

#include "ide/app/editor_doc.h"
#include "ide/app/editor_text.h"
#include "ide/app/goto_line_dlg.h"
#include "ide/app/help_book.h"
#include "ide/app/print_setup.h"
#include "ide/app/screen_areas.h"

namespace obrenta {

wxIMPLEMENT_DYNAMIC_CLASS(CSourceEditorView, wxView);

namespace {

// Commands the view passes on to its editing control.
const int kEditorCommands[] = {
    ID_EDIT_FIND_NEXT,
    ID_EDIT_FIND_PREVIOUS,
    ID_EDIT_NEXT_WORD,
    ID_EDIT_PREVIOUS_WORD,
    ID_EDIT_GOTO_LINE,
    ID_EDIT_INCREASE_INDENT,
    ID_EDIT_DECREASE_INDENT,
    ID_EDIT_TOGGLE_MARKER,
    ID_AUTO_COMPLETE,
    ID_SHOW_HINT,
    ID_EDIT_UNDO,
    ID_EDIT_REDO,
    ID_EDIT_CUT,
    ID_EDIT_COPY,
    ID_EDIT_PASTE,
    ID_EDIT_CLEAR,
    ID_EDIT_SELECT_ALL,
    ID_EDIT_FIND,
    ID_EDIT_REPLACE,
    ID_EDITOR_REPEAT,
};

// Prints the control's text page by page with the control's own formatting.
class CSourcePrintout : public wxPrintout {
 public:
  CSourcePrintout(wxStyledTextCtrl* ctrl, const wxString& title)
      : wxPrintout(title), m_ctrl(ctrl) {}

  // Measures the whole text without drawing and notes where each page begins; HasPage, GetPageInfo
  // and OnPrintPage rely on that list. With page breaks at 1800 and 3500 in a text of 4000, the
  // list is 0, 1800, 3500: three pages.
  void OnPreparePrinting() override {
    m_pageStarts.clear();
    wxDC* dc = GetDC();
    if (!dc) return;
    wxRect page = PageRect(*dc);
    int length = m_ctrl->GetLength();
    // The second condition gives an empty text one blank page instead of none.
    for (int pos = 0; pos < length || m_pageStarts.empty();) {
      m_pageStarts.push_back(pos);
      int next = m_ctrl->FormatRange(false, pos, length, dc, dc, page, page);
      // No progress means that nothing more fits the rectangle; without this test the loop would
      // never end.
      if (next <= pos) break;
      pos = next;
    }
  }
  bool HasPage(int page) override {
    return page >= 1 && page <= static_cast<int>(m_pageStarts.size());
  }
  void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override {
    *minPage = *from = 1;
    *maxPage = *to = static_cast<int>(m_pageStarts.size());
  }
  bool OnPrintPage(int page) override {
    wxDC* dc = GetDC();
    if (!dc || !HasPage(page)) return false;
    wxRect rect = PageRect(*dc);
    // Pages count from 1 and the list from 0. The range runs to the end of the text, as
    // FormatRange stops by itself when the rectangle is full. That matches the measured page
    // because the rectangle is computed in the same way.
    m_ctrl->FormatRange(true, m_pageStarts[static_cast<size_t>(page - 1)], m_ctrl->GetLength(), dc,
                        dc, rect, rect);
    return true;
  }

 private:
  // The page within the margins of Print Setup.
  wxRect PageRect(wxDC& dc) {
    // This changes the scale and origin of the DC, and the rectangle returned next is in those
    // logical units, so the order matters.
    FitThisSizeToPageMargins(dc.GetSize(), ThePageSetupData());
    return GetLogicalPageMarginsRect(ThePageSetupData());
  }

  wxStyledTextCtrl* m_ctrl;
  std::vector<int> m_pageStarts;
};

}  // namespace

void MoveToTopOfFindBox(wxComboBox& box, const wxString& text) {
  for (unsigned int i = 0; i < box.GetCount(); ++i) {
    if (box.GetString(i) == text) {
      // Only the first equal entry goes. Leaving the loop at once also avoids indexing a list that
      // has just become shorter. "c" in a, b, c gives c, a, b.
      box.Delete(i);
      break;
    }
  }
  box.Insert(text, 0);
  box.SetSelection(0);
}

void CSourceEditorView::FindFromBox(wxComboBox& box) {
  wxString text = box.GetValue();
  if (!m_pCtrl || !box.HasFocus() || text.empty()) return;
  MoveToTopOfFindBox(box, text);
  m_pCtrl->FindFromBox(text);
}

// The functions hold the frame by reference, so it must outlive every control given these
// services.
EditorServices CSourceEditorView::FrameServices(IMainFrame& frame) {
  EditorServices services;
  services.currentProject = [&frame] { return frame.GetProject(); };
  services.keywordHelp = [&frame](const wxString& keyword) {
    if (!ShowKeywordHelp(frame.GetParentFrame(), keyword)) wxBell();
  };
  services.frameHelp = [&frame] {
    wxCommandEvent help(wxEVT_MENU, WxId(ID_HELP_FINDER));
    if (wxWindow* window = frame.GetParentFrame()) window->GetEventHandler()->ProcessEvent(help);
  };
  services.askLine = [&frame](int& line) {
    CGotoLineDlg dialog(frame.GetParentFrame(), static_cast<unsigned>(line));
    // On cancel the caller's line stays unchanged.
    if (dialog.ShowModal() != wxID_OK) return false;
    // Scintilla keeps a line number in an int; a larger one means the last line.
    line = static_cast<int>(std::min<unsigned>(dialog.m_nLine, 0x7FFFFFFF));
    return true;
  };
  return services;
}

bool CSourceEditorView::OnCreate(wxDocument* doc, long flags) {
  if (!wxView::OnCreate(doc, flags)) return false;
  CChildFrame* frame = CreateChildFrame(doc, this);
  m_pCtrl = new CSourceEditorCtrl(frame, FrameServices(TheMainFrame()));
  m_pCtrl->SetUp();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pCtrl, 1, wxEXPAND);
  frame->SetSizer(sizer);
  SetFrame(frame);

  for (int id : kEditorCommands) {
    // The ids named in frame_api.h are already lowered, and WxId leaves values below 0x8000 alone:
    // Find is 57636 - 32768 = 24868, and stays 24868 here. The handlers therefore pass wx ids to
    // the control, not the core's command numbers.
    Bind(wxEVT_MENU, &CSourceEditorView::OnEditorCommand, this, WxId(id));
    Bind(wxEVT_UPDATE_UI, &CSourceEditorView::OnEditorUpdate, this, WxId(id));
  }
  Bind(wxEVT_MENU, &CSourceEditorView::OnHelpCommand, this, WxId(ID_HELP_FINDER));
  Bind(wxEVT_UPDATE_UI, &CSourceEditorView::OnEditorUpdate, this, WxId(ID_HELP_FINDER));
  Bind(wxEVT_MENU, &CSourceEditorView::OnPrintPreview, this, WxId(ID_DOCUMENT_PRINT_PREVIEW));
  Bind(wxEVT_MENU, &CSourceEditorView::OnPrint, this, WxId(ID_DOCUMENT_PRINT));
  Bind(wxEVT_MENU, &CSourceEditorView::OnPrint, this, WxId(ID_EDITOR_PRINT_DIRECT));
  m_pCtrl->Bind(wxEVT_STC_UPDATEUI, &CSourceEditorView::OnCaretMoved, this);
  // The title's mark follows the control's save point, so undoing back to the saved text removes
  // it again. Skip lets other handlers of the same event run.
  m_pCtrl->Bind(wxEVT_STC_SAVEPOINTLEFT, [this](wxStyledTextEvent& event) {
    if (auto* document = wxDynamicCast(GetDocument(), CSourceEditorDoc))
      document->UpdateModifiedMark(true);
    event.Skip();
  });
  m_pCtrl->Bind(wxEVT_STC_SAVEPOINTREACHED, [this](wxStyledTextEvent& event) {
    if (auto* document = wxDynamicCast(GetDocument(), CSourceEditorDoc))
      document->UpdateModifiedMark(false);
    event.Skip();
  });
  frame->Show(true);
  // A document shown as the active one takes the keys typed next, once its
  // window has found its place.
  if (TheMainFrame().GetParentFrame()->GetActiveChild() == frame)
    TheMainFrame().FocusAfterEvent(m_pCtrl);
  return true;
}

bool CSourceEditorView::OnClose(bool deleteWindow) {
  // The base class closes the document first and may refuse, in which case the window and the
  // control must stay intact.
  if (!wxView::OnClose(deleteWindow)) return false;
  // Deactivation comes while m_pCtrl is still valid, since OnActivateView uses it.
  Activate(false);
  if (deleteWindow && GetFrame()) {
    GetFrame()->Destroy();
    SetFrame(nullptr);
    m_pCtrl = nullptr;
  }
  return true;
}

// The hint and the completion list belong to the editor being typed in: they
// go when another document window becomes the active one.
void CSourceEditorView::OnActivateView(bool activate, wxView*, wxView*) {
  if (activate || !m_pCtrl) return;
  m_pCtrl->CallTipCancel();
  m_pCtrl->AutoCompCancel();
}

void CSourceEditorView::OnChangeFilename() {
  wxWindow* frame = GetFrame();
  // GetFrame gives a plain wxWindow, which has SetLabel but no SetTitle.
  if (frame && GetDocument()) frame->SetLabel(GetDocument()->GetUserReadableName());
}

wxPrintout* CSourceEditorView::OnCreatePrintout() {
  return m_pCtrl ? new CSourcePrintout(m_pCtrl, GetDocument()->GetUserReadableName()) : nullptr;
}

void CSourceEditorView::OnEditorCommand(wxCommandEvent& event) {
  if (!m_pCtrl || !m_pCtrl->HandleCommand(event.GetId())) event.Skip();
}

void CSourceEditorView::OnEditorUpdate(wxUpdateUIEvent& event) {
  if (!m_pCtrl) {
    event.Skip();
    return;
  }
  if (event.GetId() == WxId(ID_HELP_FINDER)) {
    wxString text = m_pCtrl->HelpMenuText();
    if (text.empty()) {
      event.Skip();
      return;
    }
    event.Enable(true);
    event.SetText(text);
    return;
  }
  // No value means that the control has no say on this command, which differs from false, a
  // disabled command.
  std::optional<bool> enabled = m_pCtrl->IsCommandEnabled(event.GetId());
  if (enabled)
    event.Enable(*enabled);
  else
    event.Skip();
}

void CSourceEditorView::OnHelpCommand(wxCommandEvent& event) {
  // Keyword help applies only while the control has the focus; from elsewhere the command falls
  // through.
  wxString keyword = m_pCtrl && m_pCtrl->HasFocus() ? m_pCtrl->HelpKeyword() : wxString();
  if (keyword.empty()) {
    event.Skip();  // the main frame's own Help
    return;
  }
  if (!ShowKeywordHelp(GetFrame(), keyword)) wxBell();
}

void CSourceEditorView::OnPrintPreview(wxCommandEvent&) {
  if (!m_pCtrl) return;
  wxPrintDialogData data = PrintDialogDataForPrinting();
  // One printout draws the preview and the other serves printing from it. The preview owns both,
  // so deleting it on failure frees them too.
  auto* preview = new wxPrintPreview(OnCreatePrintout(), OnCreatePrintout(), &data);
  if (!preview->IsOk()) {
    delete preview;
    return;
  }
  wxFrame* mainFrame = TheMainFrame().GetParentFrame();
  auto* frame = new wxPreviewFrame(preview, mainFrame, "Print Preview");
  frame->Initialize();
  // Over the main window, and whole on its screen.
  PlaceOnScreen(*frame, mainFrame->GetScreenRect());
  frame->Show();
}

void CSourceEditorView::OnPrint(wxCommandEvent& event) {
  if (!m_pCtrl) return;
  wxPrintDialogData data = PrintDialogDataForPrinting();
  wxPrinter printer(&data);
  // wxPrinter does not take ownership of the printout, so it is freed here. The last argument of
  // Print asks for the print dialog, which the direct command leaves out.
  std::unique_ptr<wxPrintout> printout(OnCreatePrintout());
  printer.Print(GetFrame(), printout.get(), event.GetId() != WxId(ID_EDITOR_PRINT_DIRECT));
}

void CSourceEditorView::OnCaretMoved(wxStyledTextEvent& event) {
  TheMainFrame().SetLineColumnText(m_pCtrl->CaretStatusText());
  TheMainFrame().SetOvertypeText(m_pCtrl->OvertypeStatusText());
  event.Skip();
}

}  // namespace obrenta
