// Menus, toolbars and accelerator keys of the main frame, built from the
// command table of the core.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include <wx/accel.h>
#include <wx/aui/auibar.h>
#include <wx/bitmap.h>
#include <wx/menu.h>

#include "ide/core/command_table.h"

namespace obrenta {

// The menu text of a command with its first key after a tab.
wxString MenuTextWithKey(const CommandDef& command);
// The toolbar image of a command (a blank one when it has none).
wxBitmap CommandImage(const CommandDef& command);

// The menu bar; popups[id] receives the submenu of each popup item and of
// the user-tool place.
wxMenuBar* BuildMenuBar(std::map<int, wxMenu*>& popups);

// Makes the control of a command that is a box rather than a button (the
// find box 32788, the port box 33000); none for a plain button.
using ToolControlFactory = std::function<wxControl*(wxAuiToolBar& bar, int command)>;
// The text of a command that the table does not hold (a user tool), empty
// when there is none.
using CommandLabel = std::function<std::string(int command)>;
// The image a command's button shows in place of its own; an invalid bitmap
// for its own.
using CommandBitmap = std::function<wxBitmap(int command)>;
// Fills a toolbar with the buttons of def.
void FillToolbar(wxAuiToolBar& bar, const ToolbarDef& def, const ToolControlFactory& controls,
                 const CommandLabel& otherLabel = {}, const CommandBitmap& userImage = {});

// Every key of the table with the wx id of its command; overrides replace a
// command's keys (the Customize dialog's keyboard page).
std::vector<wxAcceleratorEntry> BuildAccelerators(
    const std::map<int, std::vector<std::string>>& overrides = {});

}  // namespace obrenta
