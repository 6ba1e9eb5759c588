/*
 * Builds context menus from item tables, pops them up at a screen point and draws the thin frame a
 * pane shows around its control.
 */
#include "ide/app/pane_chrome.h"

#include <wx/dcclient.h>
#include <wx/pen.h>
#include <wx/settings.h>

#include "ide/app/frame_api.h"

namespace obrenta {

void AppendMenuItems(wxMenu& menu, std::initializer_list<MenuItemDef> items) {
  for (const MenuItemDef& item : items) {
    if (item.command == 0)
      menu.AppendSeparator();
    else
      menu.Append(WxId(item.command), item.text);
  }
}

void PopupMenuAtScreenPoint(wxWindow& window, wxMenu& menu, const wxPoint& screenPoint) {
  window.PopupMenu(&menu, screenPoint == wxDefaultPosition ? wxDefaultPosition
                                                           : window.ScreenToClient(screenPoint));
}

void PaintPaneFrame(wxWindow& pane, const wxRect& rect) {
  wxPaintDC dc(&pane);
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
  // The transparent brush keeps DrawRectangle from filling the inside; only the outline is drawn.
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(rect);
}

}  // namespace obrenta
