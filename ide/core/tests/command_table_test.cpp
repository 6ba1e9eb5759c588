/*
 * Holds the command, menu and toolbar tables to literal expected values and to each other. The
 * first test looks up commands by number through FindCommand, the second walks the tables to see
 * that keys are unique and references resolve, and the third fixes the toolbar layout and the
 * plain form of a menu text. Ids are mostly written as numbers, so renumbering a command constant
 * fails here instead of passing unnoticed.
 */
#include "ide/core/command_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace obrenta {
namespace {

// The commands of the frame, the application and the editor, with their
// menu texts and keys as the user knows them.
TEST(CommandTable, EveryKnownCommandOnceWithItsTextAndKeys) {
  // The keys are compared as a whole vector, so their order counts too: Undo must list Ctrl+Z
  // before Alt+Back.
  struct Case {
    int id;
    const char* text;
    std::vector<std::string> keys;
  };
  // A text does not identify a command: 32863 and 57600 are both "&New", and only the id tells
  // them apart. The ampersand stands before the letter that a menu underlines. A new key or a
  // changed text needs its row changed here.
  const Case cases[] = {
      {32863, "&New", {}},
      {32864, "&Open ...", {}},
      {32862, "&Close", {}},
      {32866, "&Save", {}},
      {32867, "Save &As", {}},
      {32861, "A&dd File", {}},
      {32865, "&Remove File", {}},
      {32771, "&Build All", {"F7"}},
      {32774, "&Download", {"Shift+F5"}},
      {32775, "Go", {"F5"}},
      {33000, "Serial Port", {}},
      {32828, "Save A&ll", {}},
      {32928, "Close &All Documents...", {}},
      {32837, "New &Horizontal Tab Group", {}},
      {32838, "New &Vertical Tab Group", {}},
      {32835, "Move to &Next Tab Group", {}},
      {32836, "Move to &Previous Tab Group", {}},
      {32839, "&Tabbed Document", {}},
      {32834, "&Cancel", {}},
      {32830, "&Keyboard Map...", {}},
      {32901, "&Customize...", {}},
      {32908, "F&ull Screen", {}},
      {32929, "&Windows...", {}},
      {57670, "&Help", {"F1"}},
      {32952, "&Welcome", {}},
      {32906, "&Project Explorer", {}},
      {32910, "&Output", {}},
      {32773, "T&erminal", {}},
      {32912, "&Refresh", {}},
      {32884, "<User defined tools>", {}},
      {32915, "&Toolbars", {}},
      {57601, "&Open...", {"Ctrl+O"}},
      {57664, "&About Pelmora IDE...", {}},
      {57606, "P&rint Setup...", {}},
      {57600, "&New", {"Ctrl+N"}},
      {32772, "&Check Syntax", {"Ctrl+F7"}},
      {57603, "&Save", {"Ctrl+S"}},
      {57604, "Save &As...", {}},
      {32935, "Open Containing &Folder", {}},
      {32789, "Find &Next", {"F3"}},
      {32790, "Find Pre&vious", {"Shift+F3"}},
      {32796, "Next Word", {"Ctrl+F3"}},
      {32949, "Previous Word", {"Ctrl+Shift+F3"}},
      {32791, "&Go To Line...", {"Ctrl+G"}},
      {32950, "&Auto Complete", {"Ctrl+Space"}},
      {32799, "Show &Hint", {"Ctrl+Shift+Space"}},
      {32786, "Decrease Indent", {}},
      {32793, "Increase Indent", {}},
      {32804, "Insert/Remove Breakpoint", {"F9"}},
      {57609, "Print Pre&view", {}},
      {57607, "&Print...", {"Ctrl+P"}},
      {57643, "&Undo", {"Ctrl+Z", "Alt+Back"}},
      {57644, "&Redo", {"Ctrl+Y"}},
      {57635, "Cu&t", {"Ctrl+X", "Shift+Delete"}},
      {57634, "&Copy", {"Ctrl+C", "Ctrl+Insert"}},
      {57637, "&Paste", {"Ctrl+V", "Shift+Insert"}},
      {57642, "Select &All", {"Ctrl+A"}},
      {57636, "&Find...", {"Ctrl+F"}},
      {57641, "R&eplace...", {"Ctrl+H"}},
      {57632, "&Clear", {}},
      {32874, "&Open File", {}},
      {32873, "&Compile", {}},
      {32860, "&Go To Error/Tag", {}},
      {57680, "Next Pane", {"F6"}},
      {57681, "Previous Pane", {"Shift+F6"}},
      {32797, "F2", {"F2"}},
      {32798, "Shift+F2", {"Shift+F2"}},
      {32803, "Ctrl+F2", {"Ctrl+F2"}},
      {57665, "E&xit", {}},
      {59393, "Status &Bar", {}},
  };
  // Counts over the whole table and not just the rows above, so a duplicate of an unlisted command
  // is found as well. A lookup by id can return only one of two equal entries.
  std::map<int, int> seen;
  for (const CommandDef& command : CommandTable()) ++seen[command.id];
  for (const auto& [id, count] : seen) EXPECT_EQ(count, 1) << id;
  for (const Case& c : cases) {
    const CommandDef* command = FindCommand(c.id);
    // An assertion that ends the test, because the lines below dereference the pointer.
    ASSERT_NE(command, nullptr) << c.id;
    EXPECT_EQ(command->text, c.text) << c.id;
    EXPECT_EQ(command->keys, c.keys) << c.id;
  }
  // An unknown id gives a null pointer, which callers have to check.
  EXPECT_EQ(FindCommand(12345), nullptr);
}

// A key leads to one command only, and every command on a toolbar or in a
// menu exists and names a menu of the menu bar.
TEST(CommandTable, KeysAreUniqueAndPlacesExist) {
  // Collects the keys of all commands together; insert reports false in its second member when
  // another command, or the same one, already brought that key.
  std::set<std::string> keys;
  std::set<std::string> menus;
  for (const MenuDef& menu : MenuBarMenus()) menus.insert(menu.name);
  for (const CommandDef& command : CommandTable()) {
    for (const std::string& key : command.keys) EXPECT_TRUE(keys.insert(key).second) << key;
    // An empty menu name is allowed and means that the command names no menu.
    if (!command.menu.empty()) { EXPECT_TRUE(menus.count(command.menu)) << command.id; }
  }
  // The rows of the first test also hold 34 keys in total, so a key given to a command that is not
  // listed there shows up as a wrong count here.
  EXPECT_EQ(keys.size(), 34u);  // the whole accelerator table
  // A button value of 0 is a separator and has no command to find.
  for (const ToolbarDef& toolbar : DefaultToolbars())
    for (int button : toolbar.buttons)
      EXPECT_TRUE(button == 0 || FindCommand(button)) << toolbar.title << " " << button;
}

TEST(CommandTable, DefaultToolbarsAndPlainText) {
  const std::vector<ToolbarDef>& toolbars = DefaultToolbars();
  // Must hold before the lines below index the second and third toolbar.
  ASSERT_EQ(toolbars.size(), 3u);
  // The order is part of the expectation: Check Syntax and Build All, a separator, then Serial
  // Port and Download.
  EXPECT_EQ(toolbars[1].buttons, (std::vector<int>{32772, 32771, 0, 33000, 32774}));
  EXPECT_EQ(toolbars[2].id, 32904);
  // Both the ampersand and the trailing dots go; an ampersand inside a word, as in "A&ll", leaves
  // the letters joined.
  EXPECT_EQ(PlainCommandText("&Customize..."), "Customize");
  EXPECT_EQ(PlainCommandText("Save A&ll"), "Save All");
}

}  // namespace
}  // namespace obrenta
