// Several documents closing at once (Close All Documents, the Windows
// dialog's Close, the exit): the question whether to save each modified one,
// asked as one round.
#pragma once

#include <vector>

#include <wx/docview.h>

namespace obrenta {

// Asks about each modified document in turn; Yes saves it at once. When the
// round goes through, the changes answered No are given up and true is
// returned. A Cancel, or a save that failed, leaves every document that was
// not saved as it was: false (with canCancel, nothing more is asked then).
bool SaveOrDropEach(const std::vector<wxDocument*>& documents, bool canCancel);

}  // namespace obrenta
