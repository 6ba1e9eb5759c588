// The environment's commands, each defined once: its number, menu text,
// place in the menu bar, toolbar image, keys, handler and enabling rule.
// The menus, toolbars, accelerator table, event bindings and the Customize
// dialog's command lists are all built from this table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ide/core/command_enabling.h"

namespace obrenta {

// Commands of the frame beyond those that the enabling rules know.
enum FrameCommandId : int {
  ID_NEXT_PANE = 57680,
  ID_PREV_PANE = 57681,
  ID_KEY_F2 = 32797,  // F2, Shift+F2 and Ctrl+F2 reach no handler
  ID_KEY_SHIFT_F2 = 32798,
  ID_KEY_CTRL_F2 = 32803,
  ID_TAB_MOVE_NEXT = 32835,
  ID_TAB_MOVE_PREVIOUS = 32836,
  ID_TAB_NEW_HORIZONTAL = 32837,
  ID_TAB_NEW_VERTICAL = 32838,
  ID_TOOLS_USER_PLACEHOLDER = 32884,
  ID_USER_TOOL_FIRST = 32887,
  ID_USER_TOOL_LAST = 32896,
  ID_VIEW_TOOLBARS = 32915,
  ID_USER_TOOLBAR_FIRST = 59432,
  ID_USER_TOOLBAR_LAST = 59441,
  ID_TOOLBAR_STANDARD = 128,
  ID_TOOLBAR_BUILD = 32898,
  ID_TOOLBAR_EDIT = 32904,
};

constexpr int kMaxUserTools = ID_USER_TOOL_LAST - ID_USER_TOOL_FIRST + 1;
constexpr int kMaxUserToolbars = ID_USER_TOOLBAR_LAST - ID_USER_TOOLBAR_FIRST + 1;

// Who decides whether a command is enabled.
enum class EnablingRule {
  Always,      // always enabled
  Rules,       // IsCommandEnabled of the core
  PaneToggle,  // always enabled, checked while its pane is shown
  Handler,     // the view, pane or document that handles it
  None,        // reaches no handler
};

// How a command appears in a menu.
enum class MenuItemKind {
  Normal,
  Check,     // carries a check mark
  Popup,     // a submenu filled at run time (recent lists, ports, toolbars)
  ToolList,  // the place of the user tools
};

struct CommandDef {
  int id = 0;
  std::string text;              // menu text with its "&" mnemonic
  std::string menu;              // the menu bar's menu ("File", ...), empty for none
  bool separatorBefore = false;  // a separator goes before it in its menu
  MenuItemKind kind = MenuItemKind::Normal;
  std::string image;              // toolbar image name (an art id), empty for none
  std::vector<std::string> keys;  // accelerator keys, "Ctrl+Shift+F3" style
  std::string handler;            // the frame's handler key; empty when another window handles it
  EnablingRule rule = EnablingRule::Handler;
};

// Every command, the menu bar's commands in their menu order.
const std::vector<CommandDef>& CommandTable();
// The command of an id, none when the table lacks it.
const CommandDef* FindCommand(int id);
// The menus of the menu bar in order, with their titles.
struct MenuDef {
  std::string name;   // the name commands use as their menu
  std::string title;  // the menu bar's text
};
const std::vector<MenuDef>& MenuBarMenus();

// A toolbar's buttons; 0 stands for a separator.
struct ToolbarDef {
  int id = 0;  // control id (user toolbars 59432 to 59441)
  std::string title;
  std::vector<int> buttons;
  bool operator==(const ToolbarDef&) const = default;
};
// The Standard, Build and Edit toolbars as they come.
const std::vector<ToolbarDef>& DefaultToolbars();

// The menu text without "&" and without a trailing "...".
std::string PlainCommandText(std::string_view text);

}  // namespace obrenta
