// What the user changed in the Customize dialog: the toolbars (the three
// built-in ones and up to ten user toolbars, their buttons and whether they
// are shown), the keys of the commands and the display options. Kept in the
// workspace settings, so the version check's reset of the workspace brings
// back the defaults.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ide/core/command_table.h"
#include "ide/core/settings.h"

namespace obrenta {

struct ToolbarState {
  ToolbarDef def;
  bool visible = true;
  bool operator==(const ToolbarState&) const = default;
};

struct Customization {
  std::vector<ToolbarState> toolbars;            // built-in ones first, then the user's
  std::map<int, std::vector<std::string>> keys;  // commands whose keys differ from the table
  std::map<std::string, std::vector<int>>
      menuCommands;               // commands the user put at the end of a menu
  std::map<int, int> userImages;  // commands whose buttons show a user image: its number
  bool textLabels = false;        // toolbar buttons show their text
  bool tooltips = true;           // toolbar buttons show tooltips
  bool operator==(const Customization&) const = default;
};

Customization DefaultCustomization();
bool IsUserToolbar(int id);
ToolbarState* FindToolbar(Customization& customization, int id);
const ToolbarState* FindToolbar(const Customization& customization, int id);

// A new empty user toolbar with the first free id of 59432 to 59441; 0 when
// all ten exist or the name is empty.
int NewUserToolbar(Customization& customization, const std::string& name);
// Renaming and deleting work on user toolbars only; false otherwise.
bool RenameToolbar(Customization& customization, int id, const std::string& name);
bool DeleteToolbar(Customization& customization, int id);
// A built-in toolbar gets its default buttons back, a user toolbar none.
bool ResetToolbar(Customization& customization, int id);
// Puts a command (0: a separator) on a toolbar before position (at the end
// when position is beyond it); false for an unknown toolbar or command.
bool AddToolbarButton(Customization& customization, int toolbar, int command,
                      size_t position = SIZE_MAX);
bool RemoveToolbarButton(Customization& customization, int toolbar, size_t index);

// Puts a command at the end of a menu of the menu bar (by its name, "File"
// and so on); false for an unknown menu or command, or one already there.
bool AddMenuCommand(Customization& customization, const std::string& menu, int command);
bool RemoveMenuCommand(Customization& customization, const std::string& menu, size_t index);

// Gives the command's buttons the user image of that number; a negative
// number gives them their own image back. False for a command that cannot
// stand on a toolbar.
bool SetUserImage(Customization& customization, int command, int image);
// The user image of the command's buttons, -1 for their own.
int UserImageOf(const Customization& customization, int command);

// The keys of a command now.
std::vector<std::string> CommandKeys(const Customization& customization, int command);
// Gives the key to the command, taking it from any command that had it.
void AssignKey(Customization& customization, int command, const std::string& key);
void RemoveKey(Customization& customization, int command, const std::string& key);

Customization LoadCustomization(const ISettings& settings);
void SaveCustomization(ISettings& settings, const Customization& customization);

}  // namespace obrenta
