/*
 * Reads the usable area of each display anew on every call, so that KeepOnScreen fits the wanted
 * rectangle to the screens present at that moment.
 */
#include "ide/app/screen_areas.h"

#include <wx/display.h>

namespace obrenta {

Rect ToRect(const wxRect& r) { return {r.x, r.y, r.width, r.height}; }

std::vector<Rect> ScreenClientAreas() {
  std::vector<Rect> screens;
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i)
    screens.push_back(ToRect(wxDisplay(i).GetClientArea()));
  return screens;
}

void PlaceOnScreen(wxTopLevelWindow& window, const wxRect& wanted) {
  Rect r = KeepOnScreen(ToRect(wanted), ScreenClientAreas());
  window.SetSize(r.x, r.y, r.width, r.height);
}

}  // namespace obrenta
