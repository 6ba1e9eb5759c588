// The page set-up shared by every print of the environment: Print Setup
// changes it and Print and Print Preview use it.
#pragma once

#include <wx/cmndata.h>
#include <wx/window.h>

namespace obrenta {

// The program's page set-up data (paper, orientation, margins, printer).
wxPageSetupDialogData& ThePageSetupData();
// The print data to start a print or a preview with.
wxPrintDialogData PrintDialogDataForPrinting();
// The Print Setup dialog; true when the user accepted a new set-up.
bool ShowPrintSetup(wxWindow* parent);

}  // namespace obrenta
