// The Go To Line dialog of the source editor: one unsigned line number.
#pragma once

#include <wx/dialog.h>
#include <wx/textctrl.h>

namespace obrenta {

class CGotoLineDlg : public wxDialog {
 public:
  // line: the number shown at the start (the caret's line, from 1).
  CGotoLineDlg(wxWindow* parent, unsigned line);

  // The number entered, after OK.
  unsigned m_nLine = 0;
  wxTextCtrl* m_wndLine = nullptr;

  bool TransferDataFromWindow() override;
};

}  // namespace obrenta
