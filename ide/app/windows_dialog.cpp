/*
 * Shows the open documents in a multiple-selection list and applies activate, save or close to the
 * selected rows. Row i of the list stands for element i of m_documents, a link that FillList sets
 * up and SelectedDocuments follows back. Saving and closing end in a refill, since names, paths
 * and the set of documents may have changed, while activating ends the dialog.
 */
#include "ide/app/windows_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/sizer.h>

#include "ide/app/document_round.h"
#include "ide/app/frame_api.h"

namespace obrenta {

namespace {
// Room beside the text inside a list row.
constexpr int kListTextInset = 12;
}  // namespace

CWindowsDlg::CWindowsDlg(wxWindow* parent, wxDocManager& manager)
    : wxDialog(parent, wxID_ANY, "Windows", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_manager(manager) {
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  m_wndList = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(320, 220), 0, nullptr,
                            wxLB_EXTENDED | wxLB_NEEDED_SB | wxLB_HSCROLL);
  sizer->Add(m_wndList, 1, wxEXPAND | wxALL, 10);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  buttons->Add(new wxButton(this, ID_WINDOWS_ACTIVATE, "&Activate"), 0, wxEXPAND | wxBOTTOM, 6);
  buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxEXPAND | wxBOTTOM, 6);
  buttons->Add(new wxButton(this, ID_WINDOWS_SAVE, "&Save"), 0, wxEXPAND | wxBOTTOM, 6);
  buttons->Add(new wxButton(this, ID_WINDOWS_CLOSE, "&Close Window(s)"), 0, wxEXPAND);
  sizer->Add(buttons, 0, wxTOP | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(sizer);
  Bind(wxEVT_BUTTON, &CWindowsDlg::OnActivate, this, ID_WINDOWS_ACTIVATE);
  Bind(wxEVT_BUTTON, &CWindowsDlg::OnSave, this, ID_WINDOWS_SAVE);
  Bind(wxEVT_BUTTON, &CWindowsDlg::OnCloseWindows, this, ID_WINDOWS_CLOSE);
  m_wndList->Bind(wxEVT_LISTBOX, &CWindowsDlg::OnSelectionChanged, this);
  m_wndList->Bind(wxEVT_LISTBOX_DCLICK, &CWindowsDlg::OnActivate, this);
  // FillList enables and disables the buttons, so they must exist by now. The fitting after it
  // needs both the filled rows and the sizes that SetSizerAndFit gave.
  FillList();
  FitListToEntries();
  CentreOnParent();
}

wxString WindowsListEntry(const wxDocument& document) {
  wxString name = document.GetUserReadableName();
  // A document without a file path is listed by its name alone; otherwise a row reads like "main.c
  // (/src/main.c)".
  if (document.GetFilename().empty()) return name;
  return name + "  (" + document.GetFilename() + ")";
}

// The list grows to its longest entry, as far as the screen allows; beyond
// that it scrolls sideways.
void CWindowsDlg::FitListToEntries() {
  int widest = 0;
  for (unsigned i = 0; i < m_wndList->GetCount(); ++i)
    widest = std::max(widest, m_wndList->GetTextExtent(m_wndList->GetString(i)).x);
  // The border and any scrollbar, taken as outer width less client width, plus 12 pixels of inset
  // on each side.
  int margin = m_wndList->GetSize().x - m_wndList->GetClientSize().x + 2 * kListTextInset;
  int screen = wxDisplay(wxDisplay::GetFromWindow(GetParent())).GetClientArea().width;
  int buttons = GetSize().x - m_wndList->GetSize().x;
  // On a screen 1000 pixels wide, with 120 taken up beside the list, the list gets at most 880
  // even if its longest row needs 1200.
  int width = std::min(widest + margin, screen - buttons);
  if (width <= m_wndList->GetSize().x) return;
  // The sizer works from minimum sizes, so the new width is set there before the dialog is fitted
  // again.
  m_wndList->SetMinSize(wxSize(width, m_wndList->GetMinSize().y));
  GetSizer()->SetSizeHints(this);
}

void CWindowsDlg::FillList() {
  m_documents.clear();
  m_wndList->Clear();
  wxDocument* current = m_manager.GetCurrentDocument();
  for (wxObject* object : m_manager.GetDocuments()) {
    auto* document = static_cast<wxDocument*>(object);
    m_documents.push_back(document);
    int index = m_wndList->Append(WindowsListEntry(*document));
    // Only the current document starts out selected; a refill drops whatever else the user had
    // selected.
    if (document == current) m_wndList->SetSelection(index);
  }
  // A selection set from code sends no wxEVT_LISTBOX, so the buttons have to be updated here.
  UpdateButtons();
}

std::vector<wxDocument*> CWindowsDlg::SelectedDocuments() const {
  wxArrayInt selections;
  m_wndList->GetSelections(selections);
  std::vector<wxDocument*> documents;
  for (int index : selections) documents.push_back(m_documents[static_cast<size_t>(index)]);
  return documents;
}

void CWindowsDlg::UpdateButtons() {
  size_t count = SelectedDocuments().size();
  FindWindow(ID_WINDOWS_ACTIVATE)->Enable(count == 1);
  FindWindow(ID_WINDOWS_SAVE)->Enable(count > 0);
  FindWindow(ID_WINDOWS_CLOSE)->Enable(count > 0);
}

void CWindowsDlg::OnSelectionChanged(wxCommandEvent&) { UpdateButtons(); }

void CWindowsDlg::OnActivate(wxCommandEvent&) {
  std::vector<wxDocument*> documents = SelectedDocuments();
  // The Activate button is disabled for any other count, but a double click arrives here as well.
  if (documents.size() != 1) return;
  ActivateDocumentWindow(*documents.front());
  EndModal(wxID_OK);
}

void CWindowsDlg::OnSave(wxCommandEvent&) {
  for (wxDocument* document : SelectedDocuments()) document->Save();
  FillList();
}

// Each modified document asks whether to save its changes; a Cancel keeps
// all of them open, as they were.
void CWindowsDlg::OnCloseWindows(wxCommandEvent&) {
  std::vector<wxDocument*> documents = SelectedDocuments();
  // Nothing is closed unless the whole round succeeds. After the closing, m_documents still holds
  // pointers to the closed documents until FillList rebuilds it.
  if (SaveOrDropEach(documents, true))
    for (wxDocument* document : documents) m_manager.CloseDocument(document, true);
  FillList();
}

}  // namespace obrenta
