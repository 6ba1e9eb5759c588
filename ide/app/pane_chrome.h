// What the docking panes and the editor share around their controls: the
// thin frame a pane paints around its control, and context menus built from
// a list of items and shown where they were asked for.
#pragma once

#include <initializer_list>

#include <wx/gdicmn.h>
#include <wx/menu.h>
#include <wx/window.h>

namespace obrenta {

// One item of a context menu: a command and its text; command 0 stands for a
// separator.
struct MenuItemDef {
  int command;
  const char* text;
};
inline constexpr MenuItemDef kMenuSeparator{0, nullptr};

// Appends the items to the menu, each under the wx id of its command.
void AppendMenuItems(wxMenu& menu, std::initializer_list<MenuItemDef> items);

// Shows the menu over the window at a point in screen coordinates, or where
// the class library places it for wxDefaultPosition (a menu asked for with
// the keyboard).
void PopupMenuAtScreenPoint(wxWindow& window, wxMenu& menu, const wxPoint& screenPoint);

// Paints a frame of one pixel in the shadow colour along the rectangle; for
// the paint handler of the pane.
void PaintPaneFrame(wxWindow& pane, const wxRect& rect);

}  // namespace obrenta
