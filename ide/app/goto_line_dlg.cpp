/*
 * Builds a small modal dialog around one number field, whose validator carries the value between
 * the field and m_nLine.
 */
#include "ide/app/goto_line_dlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/valnum.h>

namespace obrenta {

CGotoLineDlg::CGotoLineDlg(wxWindow* parent, unsigned line)
    : wxDialog(parent, wxID_ANY, "Go To"), m_nLine(line) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, wxID_ANY, "&Enter line number:"), 0,
           wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  // Digits only; the validator keeps the number within an unsigned integer.
  wxIntegerValidator<unsigned> validator(&m_nLine);
  // The control keeps its own copy of the validator, which still writes through the pointer to
  // m_nLine.
  m_wndLine =
      new wxTextCtrl(this, 1039, wxEmptyString, wxDefaultPosition, wxSize(120, -1), 0, validator);
  row->Add(m_wndLine, 1);
  sizer->Add(row, 0, wxEXPAND | wxALL, 10);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* go = new wxButton(this, wxID_OK, "&Go To");
  go->SetDefault();
  buttons->Add(go, 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Close"));
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(sizer);
  // Fills the field now, so that SelectAll has text to select and the first digit typed replaces
  // it.
  TransferDataToWindow();
  m_wndLine->SelectAll();
  m_wndLine->SetFocus();
  CentreOnParent();
}

// Returning false keeps the dialog open; an empty field is refused before the validator could
// store anything.
bool CGotoLineDlg::TransferDataFromWindow() {
  if (m_wndLine->GetValue().empty()) {
    wxBell();
    return false;
  }
  return wxDialog::TransferDataFromWindow();
}

}  // namespace obrenta
