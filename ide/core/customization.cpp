/*
 * Edits, loads and saves the user's changes to toolbars, menus, button images and keys, all held
 * in one Customization that the caller owns and passes in. Edits of toolbars, menus and images
 * check their arguments and report a refusal by false or 0, leaving the state as it was. Keys are
 * stored as overrides: a command with an entry uses that list, the others fall back to the command
 * table. Loading puts saved commands through the same validity test as editing, so ids unknown to
 * the table drop out. Edits reach the settings only through SaveCustomization.
 */
#include "ide/core/customization.h"

#include <algorithm>
#include <functional>
#include <sstream>

namespace obrenta {

namespace {

bool IsBuiltInToolbar(int id) {
  for (const ToolbarDef& def : DefaultToolbars())
    if (def.id == id) return true;
  return false;
}

// A command that may stand on a toolbar: one of the table's or a user tool.
bool IsButtonCommand(int command) {
  // 0 passes because it stands for a separator; callers that need a real command, such as
  // AddMenuCommand and SetUserImage, rule it out themselves. User tools are tested by range since
  // the table has no rows for them.
  return command == 0 || FindCommand(command) ||
         (command >= ID_USER_TOOL_FIRST && command <= ID_USER_TOOL_LAST);
}

std::string JoinButtons(const std::vector<int>& buttons) {
  std::string text;
  for (int button : buttons) text += (text.empty() ? "" : ",") + std::to_string(button);
  return text;
}

// Gives each comma-separated item of the text to `take`; an item it cannot
// read (a number out of range, no number) is passed over.
void ForEachListItem(const std::string& text, const std::function<void(const std::string&)>& take) {
  std::stringstream stream(text);
  std::string item;
  // The try block is the loop's body, so a bad item costs only itself: "57600,x,57601" still
  // yields 57600 and 57601.
  while (std::getline(stream, item, ',')) try {
      take(item);
    } catch (const std::exception&) {}
}

std::vector<int> SplitButtons(const std::string& text) {
  std::vector<int> buttons;
  ForEachListItem(text, [&buttons](const std::string& item) {
    int command = std::stoi(item);
    if (IsButtonCommand(command)) buttons.push_back(command);
  });
  return buttons;
}

// "command:image" pairs separated by commas.
std::string JoinUserImages(const std::map<int, int>& images) {
  std::string text;
  for (const auto& [command, image] : images)
    text += (text.empty() ? "" : ",") + std::to_string(command) + ":" + std::to_string(image);
  return text;
}

void SplitUserImages(Customization& customization, const std::string& text) {
  ForEachListItem(text, [&customization](const std::string& item) {
    size_t colon = item.find(':');
    if (colon == std::string::npos) return;
    int image = std::stoi(item.substr(colon + 1));
    // A negative number is skipped because SetUserImage would take it as a request to remove the
    // image. "57600:3" gives command 57600 the image 3; SetUserImage refuses unknown commands.
    if (image >= 0) SetUserImage(customization, std::stoi(item.substr(0, colon)), image);
  });
}

}  // namespace

Customization DefaultCustomization() {
  Customization customization;
  for (const ToolbarDef& def : DefaultToolbars()) customization.toolbars.push_back({def, true});
  return customization;
}

bool IsUserToolbar(int id) { return id >= ID_USER_TOOLBAR_FIRST && id <= ID_USER_TOOLBAR_LAST; }

const ToolbarState* FindToolbar(const Customization& customization, int id) {
  // The result points into the toolbars vector, so it must not be kept across adding or deleting a
  // toolbar.
  for (const ToolbarState& toolbar : customization.toolbars)
    if (toolbar.def.id == id) return &toolbar;
  return nullptr;
}

ToolbarState* FindToolbar(Customization& customization, int id) {
  return const_cast<ToolbarState*>(
      FindToolbar(static_cast<const Customization&>(customization), id));
}

int NewUserToolbar(Customization& customization, const std::string& name) {
  if (name.empty()) return 0;
  // Takes the lowest free id, so the id of a deleted toolbar is used again: with 59432 and 59434
  // present, the new one gets 59433.
  for (int id = ID_USER_TOOLBAR_FIRST; id <= ID_USER_TOOLBAR_LAST; ++id)
    if (!FindToolbar(customization, id)) {
      customization.toolbars.push_back({{id, name, {}}, true});
      return id;
    }
  return 0;
}

bool RenameToolbar(Customization& customization, int id, const std::string& name) {
  ToolbarState* toolbar = IsUserToolbar(id) ? FindToolbar(customization, id) : nullptr;
  if (!toolbar || name.empty()) return false;
  toolbar->def.title = name;
  return true;
}

bool DeleteToolbar(Customization& customization, int id) {
  if (!IsUserToolbar(id)) return false;
  auto& toolbars = customization.toolbars;
  auto it = std::find_if(toolbars.begin(), toolbars.end(),
                         [id](const ToolbarState& t) { return t.def.id == id; });
  if (it == toolbars.end()) return false;
  toolbars.erase(it);
  return true;
}

bool ResetToolbar(Customization& customization, int id) {
  ToolbarState* toolbar = FindToolbar(customization, id);
  if (!toolbar) return false;
  // Cleared first so that a user toolbar, for which the loop below finds no defaults, ends up
  // empty. Title and visibility stay as they are.
  toolbar->def.buttons.clear();
  for (const ToolbarDef& def : DefaultToolbars())
    if (def.id == id) toolbar->def.buttons = def.buttons;
  return true;
}

bool AddToolbarButton(Customization& customization, int toolbar, int command, size_t position) {
  ToolbarState* state = FindToolbar(customization, toolbar);
  if (!state || !IsButtonCommand(command)) return false;
  std::vector<int>& buttons = state->def.buttons;
  // Taking the minimum turns a position past the end, including the default SIZE_MAX, into the
  // end; without it the iterator would lie outside the vector.
  buttons.insert(buttons.begin() + static_cast<std::ptrdiff_t>(std::min(position, buttons.size())),
                 command);
  return true;
}

bool RemoveToolbarButton(Customization& customization, int toolbar, size_t index) {
  ToolbarState* state = FindToolbar(customization, toolbar);
  if (!state || index >= state->def.buttons.size()) return false;
  state->def.buttons.erase(state->def.buttons.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

namespace {

bool IsMenuBarMenu(const std::string& name) {
  for (const MenuDef& menu : MenuBarMenus())
    if (menu.name == name) return true;
  return false;
}

}  // namespace

bool AddMenuCommand(Customization& customization, const std::string& menu, int command) {
  if (!IsMenuBarMenu(menu) || command == 0 || !IsButtonCommand(command)) return false;
  // operator[] creates the menu's list if there is none, so it comes after the checks; a refused
  // command leaves no empty entry behind.
  std::vector<int>& commands = customization.menuCommands[menu];
  if (std::find(commands.begin(), commands.end(), command) != commands.end()) return false;
  commands.push_back(command);
  return true;
}

bool RemoveMenuCommand(Customization& customization, const std::string& menu, size_t index) {
  auto it = customization.menuCommands.find(menu);
  if (it == customization.menuCommands.end() || index >= it->second.size()) return false;
  it->second.erase(it->second.begin() + static_cast<std::ptrdiff_t>(index));
  // An empty list is removed so that a menu with nothing added looks the same as one never
  // changed, and operator== treats the two as equal.
  if (it->second.empty()) customization.menuCommands.erase(it);
  return true;
}

bool SetUserImage(Customization& customization, int command, int image) {
  if (command == 0 || !IsButtonCommand(command)) return false;
  if (image < 0)
    customization.userImages.erase(command);
  else
    customization.userImages[command] = image;
  return true;
}

int UserImageOf(const Customization& customization, int command) {
  auto it = customization.userImages.find(command);
  return it == customization.userImages.end() ? -1 : it->second;
}

std::vector<std::string> CommandKeys(const Customization& customization, int command) {
  auto it = customization.keys.find(command);
  // An entry counts even when its list is empty: that is how a command stripped of its default
  // keys is recorded.
  if (it != customization.keys.end()) return it->second;
  const CommandDef* def = FindCommand(command);
  return def ? def->keys : std::vector<std::string>();
}

void RemoveKey(Customization& customization, int command, const std::string& key) {
  std::vector<std::string> keys = CommandKeys(customization, command);
  auto it = std::find(keys.begin(), keys.end(), key);
  // Leaving before the write matters, as AssignKey calls this for every other command in the
  // table; otherwise each of them would get an override.
  if (it == keys.end()) return;
  keys.erase(it);
  customization.keys[command] = keys;
}

void AssignKey(Customization& customization, int command, const std::string& key) {
  if (key.empty()) return;
  // Giving F9 to Go (32775) takes it from the breakpoint command (32804), whose list becomes
  // empty, and leaves Go with F5 and F9.
  for (const CommandDef& def : CommandTable())
    if (def.id != command) RemoveKey(customization, def.id, key);
  // Covers commands outside the table, such as user tools, whose keys exist only as overrides. It
  // walks a copy because RemoveKey writes to customization.keys during the loop.
  for (const auto& [other, keys] : std::map<int, std::vector<std::string>>(customization.keys))
    if (other != command) RemoveKey(customization, other, key);
  std::vector<std::string> keys = CommandKeys(customization, command);
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  customization.keys[command] = keys;
}

Customization LoadCustomization(const ISettings& settings) {
  Customization customization = DefaultCustomization();
  // The default of -1 tells settings without a saved customization from a saved count of 0; in the
  // first case the defaults are returned at once and nothing else is read.
  int count = settings.GetInt(kWorkspace, "ToolbarCount", -1);
  if (count < 0) return customization;
  customization.toolbars.clear();
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    int id = settings.GetInt(kWorkspace, NumberedKey("Toolbar", i + 1, "Id"), 0);
    // Skips ids that are neither built-in nor in the user range, and repeats of an id already
    // loaded, so each id stands once and FindToolbar is unambiguous.
    if ((!IsBuiltInToolbar(id) && !IsUserToolbar(id)) || FindToolbar(customization, id)) continue;
    ToolbarState toolbar;
    toolbar.def.id = id;
    toolbar.def.title = settings.GetString(kWorkspace, NumberedKey("Toolbar", i + 1, "Title"), "");
    toolbar.def.buttons =
        SplitButtons(settings.GetString(kWorkspace, NumberedKey("Toolbar", i + 1, "Buttons"), ""));
    toolbar.visible = settings.GetInt(kWorkspace, NumberedKey("Toolbar", i + 1, "Visible"), 1) != 0;
    customization.toolbars.push_back(std::move(toolbar));
  }
  // A built-in toolbar is never lost.
  for (const ToolbarDef& def : DefaultToolbars())
    if (!FindToolbar(customization, def.id))
      customization.toolbars.insert(customization.toolbars.begin(), {def, true});
  int keyCount = settings.GetInt(kWorkspace, "KeyCommandCount", 0);
  // A negative count turned into size_t would become a huge loop bound, so it is raised to 0
  // first.
  for (size_t i = 0; i < static_cast<size_t>(std::max(keyCount, 0)); ++i) {
    int command = settings.GetInt(kWorkspace, NumberedKey("KeyCommand", i + 1, "Id"), 0);
    int keys = settings.GetInt(kWorkspace, NumberedKey("KeyCommand", i + 1, "Count"), 0);
    if (!IsButtonCommand(command) || command == 0) continue;
    // Creates the entry before any key is read, so a command saved with a count of 0 keeps its
    // empty list instead of going back to the table's keys.
    std::vector<std::string>& list = customization.keys[command];
    for (size_t k = 0; k < static_cast<size_t>(std::max(keys, 0)); ++k) {
      std::string key = settings.GetString(
          kWorkspace, NumberedKey("KeyCommand", i + 1, NumberedKey("Key", k + 1)), "");
      if (!key.empty()) list.push_back(key);
    }
  }
  // AddMenuCommand filters again: SplitButtons lets 0 through, but a menu takes neither separators
  // nor the same command twice.
  for (const MenuDef& menu : MenuBarMenus())
    for (int command :
         SplitButtons(settings.GetString(kWorkspace, "Menu" + menu.name + "Commands", "")))
      AddMenuCommand(customization, menu.name, command);
  SplitUserImages(customization, settings.GetString(kWorkspace, "UserImages", ""));
  customization.textLabels = settings.GetInt(kWorkspace, "ToolbarTextLabels", 0) != 0;
  customization.tooltips = settings.GetInt(kWorkspace, "ToolbarTooltips", 1) != 0;
  return customization;
}

void SaveCustomization(ISettings& settings, const Customization& customization) {
  // Loading reads as many toolbars as this count says, so entries left from a longer earlier list
  // are not picked up.
  settings.SetInt(kWorkspace, "ToolbarCount", static_cast<int>(customization.toolbars.size()));
  for (size_t i = 0; i < customization.toolbars.size(); ++i) {
    const ToolbarState& toolbar = customization.toolbars[i];
    settings.SetInt(kWorkspace, NumberedKey("Toolbar", i + 1, "Id"), toolbar.def.id);
    settings.SetString(kWorkspace, NumberedKey("Toolbar", i + 1, "Title"), toolbar.def.title);
    settings.SetString(kWorkspace, NumberedKey("Toolbar", i + 1, "Buttons"),
                       JoinButtons(toolbar.def.buttons));
    settings.SetInt(kWorkspace, NumberedKey("Toolbar", i + 1, "Visible"), toolbar.visible ? 1 : 0);
  }
  settings.SetInt(kWorkspace, "KeyCommandCount", static_cast<int>(customization.keys.size()));
  // The map has no positions, so i numbers its entries; the saved numbers start at 1, as
  // LoadCustomization expects.
  size_t i = 0;
  for (const auto& [command, keys] : customization.keys) {
    settings.SetInt(kWorkspace, NumberedKey("KeyCommand", i + 1, "Id"), command);
    settings.SetInt(kWorkspace, NumberedKey("KeyCommand", i + 1, "Count"),
                    static_cast<int>(keys.size()));
    for (size_t k = 0; k < keys.size(); ++k)
      settings.SetString(kWorkspace, NumberedKey("KeyCommand", i + 1, NumberedKey("Key", k + 1)),
                         keys[k]);
    ++i;
  }
  // Writes a value for each menu, an empty one where the user added nothing, so that a list saved
  // earlier is overwritten and does not come back.
  for (const MenuDef& menu : MenuBarMenus()) {
    auto it = customization.menuCommands.find(menu.name);
    settings.SetString(
        kWorkspace, "Menu" + menu.name + "Commands",
        it == customization.menuCommands.end() ? std::string() : JoinButtons(it->second));
  }
  settings.SetString(kWorkspace, "UserImages", JoinUserImages(customization.userImages));
  settings.SetInt(kWorkspace, "ToolbarTextLabels", customization.textLabels ? 1 : 0);
  settings.SetInt(kWorkspace, "ToolbarTooltips", customization.tooltips ? 1 : 0);
}

}  // namespace obrenta
