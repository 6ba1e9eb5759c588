// Where windows may open: the usable areas of the screens, and windows
// placed so that they lie whole on one of them.
#pragma once

#include <vector>

#include <wx/gdicmn.h>
#include <wx/toplevel.h>

#include "ide/core/frame_layout.h"

namespace obrenta {

Rect ToRect(const wxRect& r);
// The usable area of every screen (without panels and docks).
std::vector<Rect> ScreenClientAreas();
// Gives the window the rectangle, moved and if need be shrunk onto the
// screen it overlaps most.
void PlaceOnScreen(wxTopLevelWindow& window, const wxRect& wanted);

}  // namespace obrenta
