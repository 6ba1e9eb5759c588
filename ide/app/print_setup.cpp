/*
 * Keeps one page set-up in a function-local static: the dialog starts from it and replaces it only
 * on OK, and print data is made from it.
 */
#include "ide/app/print_setup.h"

#include <wx/printdlg.h>

namespace obrenta {

wxPageSetupDialogData& ThePageSetupData() {
  static wxPageSetupDialogData data;
  return data;
}

wxPrintDialogData PrintDialogDataForPrinting() {
  return wxPrintDialogData(ThePageSetupData().GetPrintData());
}

bool ShowPrintSetup(wxWindow* parent) {
  wxPageSetupDialog dialog(parent, &ThePageSetupData());
  if (dialog.ShowModal() != wxID_OK) return false;
  ThePageSetupData() = dialog.GetPageSetupDialogData();
  return true;
}

}  // namespace obrenta
