// The user tools in the Tools menu and their runs, whose output goes to the
// Output pane.
#pragma once

#include <string>
#include <vector>

#include <wx/menu.h>

#include "ide/core/user_tools.h"

namespace obrenta {

// Puts the tools at the top of the Tools menu (commands 32887 on), in place
// of the ones shown before.
void FillUserToolsMenu(wxMenu& menu, const std::vector<UserTool>& tools);

// Starts a tool for the active document (its path, empty for none); its
// lines go to output as lines of kind 0 (shown in the Output pane), its end
// notice is dropped. A tool is a program of its own: the program's end lets
// it go on. Empty, or the text that says why it could not start.
std::string RunUserTool(const UserTool& tool, const std::string& itemPath, IToolSink& output);

}  // namespace obrenta
