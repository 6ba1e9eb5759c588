/*
 * Exercises the functions that edit a Customization (toolbars, menu additions, keys and images)
 * and its way through the settings and back. Each test changes its own copy of
 * DefaultCustomization(), and most functions report a refusal by returning false or 0. The last
 * test saves to settings held in memory, then overwrites single values to show that loading drops
 * the bad parts and keeps the rest.
 */
#include "ide/core/customization.h"

#include <gtest/gtest.h>

#include <map>

namespace obrenta {
namespace {

TEST(Customization, UserToolbarsTakeTheTenIdsAndOnlyTheyAreRenamedOrDeleted) {
  Customization c = DefaultCustomization();
  // An empty title is refused without using up an id: the loop below still starts at 59432.
  EXPECT_EQ(NewUserToolbar(c, ""), 0);
  // The ten ids run from 59432 to 59441; the next request gets 0.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(NewUserToolbar(c, "Mine " + std::to_string(i)), 59432 + i);
  EXPECT_EQ(NewUserToolbar(c, "Eleventh"), 0);
  // Deleting from the middle shows that a freed id is given out again.
  EXPECT_TRUE(DeleteToolbar(c, 59433));
  EXPECT_EQ(NewUserToolbar(c, "Again"), 59433);
  EXPECT_TRUE(RenameToolbar(c, 59433, "Renamed"));
  EXPECT_EQ(FindToolbar(c, 59433)->def.title, "Renamed");
  EXPECT_FALSE(RenameToolbar(c, ID_TOOLBAR_STANDARD, "Mine"));
  EXPECT_FALSE(DeleteToolbar(c, ID_TOOLBAR_BUILD));
  EXPECT_FALSE(DeleteToolbar(c, 59999));
}

TEST(Customization, ButtonsAreAddedRemovedAndReset) {
  Customization c = DefaultCustomization();
  int mine = NewUserToolbar(c, "Mine");
  EXPECT_TRUE(AddToolbarButton(c, mine, ID_BUILD_ALL));
  // The last argument is the position; the calls without it append, which gives the order checked
  // below.
  EXPECT_TRUE(AddToolbarButton(c, mine, 32788, 0));  // the find box, first
  EXPECT_TRUE(AddToolbarButton(c, mine, ID_USER_TOOL_FIRST));
  EXPECT_FALSE(AddToolbarButton(c, mine, 12345));
  EXPECT_FALSE(AddToolbarButton(c, 59999, ID_BUILD_ALL));
  // The refused additions must have left no trace in the list.
  EXPECT_EQ(FindToolbar(c, mine)->def.buttons,
            (std::vector<int>{32788, ID_BUILD_ALL, ID_USER_TOOL_FIRST}));
  EXPECT_TRUE(RemoveToolbarButton(c, ID_TOOLBAR_EDIT, 0));
  EXPECT_FALSE(RemoveToolbarButton(c, ID_TOOLBAR_EDIT, 99));
  EXPECT_NE(FindToolbar(c, ID_TOOLBAR_EDIT)->def, DefaultToolbars()[2]);
  EXPECT_TRUE(ResetToolbar(c, ID_TOOLBAR_EDIT));
  EXPECT_EQ(FindToolbar(c, ID_TOOLBAR_EDIT)->def, DefaultToolbars()[2]);
  // A user toolbar has no default buttons to return to, so a reset empties it.
  EXPECT_TRUE(ResetToolbar(c, mine));
  EXPECT_TRUE(FindToolbar(c, mine)->def.buttons.empty());
}

TEST(Customization, CommandsAreAddedToMenusOnce) {
  Customization c = DefaultCustomization();
  EXPECT_TRUE(AddMenuCommand(c, "Build", ID_GO));
  EXPECT_FALSE(AddMenuCommand(c, "Build", ID_GO));
  EXPECT_TRUE(AddMenuCommand(c, "Tools", ID_USER_TOOL_FIRST));
  EXPECT_FALSE(AddMenuCommand(c, "Nowhere", ID_GO));
  // A separator is accepted on a toolbar but not as a menu command.
  EXPECT_FALSE(AddMenuCommand(c, "Build", 0));
  EXPECT_EQ(c.menuCommands["Build"], (std::vector<int>{ID_GO}));
  // The last argument is a position in the menu's list, not a command id, so the second call finds
  // nothing left at 0.
  EXPECT_TRUE(RemoveMenuCommand(c, "Build", 0));
  EXPECT_FALSE(RemoveMenuCommand(c, "Build", 0));
  // Removing the last command also removes the menu's entry. Looking with count matters, since
  // operator[] would create the entry.
  EXPECT_EQ(c.menuCommands.count("Build"), 0u);
}

TEST(Customization, AKeyMovesToTheCommandItIsAssignedTo) {
  Customization c = DefaultCustomization();
  AssignKey(c, ID_GO, "F7");  // Build All had it
  EXPECT_EQ(CommandKeys(c, ID_GO), (std::vector<std::string>{"F5", "F7"}));
  EXPECT_TRUE(CommandKeys(c, ID_BUILD_ALL).empty());
  // The same rule for a key that no default uses: the later assignment takes it from the first
  // command.
  AssignKey(c, ID_USER_TOOL_FIRST, "Ctrl+F5");
  AssignKey(c, ID_BUILD_ALL, "Ctrl+F5");
  EXPECT_TRUE(CommandKeys(c, ID_USER_TOOL_FIRST).empty());
  RemoveKey(c, 57643, "Alt+Back");
  EXPECT_EQ(CommandKeys(c, 57643), (std::vector<std::string>{"Ctrl+Z"}));
  EXPECT_EQ(CommandKeys(c, 57644), (std::vector<std::string>{"Ctrl+Y"}));
}

TEST(Customization, RoundTripsThroughTheSettingsAndSurvivesBadValues) {
  CMemorySettings settings;
  EXPECT_EQ(LoadCustomization(settings), DefaultCustomization());
  Customization c = DefaultCustomization();
  // The comma in the title checks that it survives saving, although button lists are separated by
  // commas.
  int mine = NewUserToolbar(c, "My Tools, Too");
  AddToolbarButton(c, mine, ID_BUILD_ALL);
  // A separator, which has to come back in its place between the two commands.
  AddToolbarButton(c, mine, 0);
  AddToolbarButton(c, mine, ID_SERIAL_PORT);
  FindToolbar(c, ID_TOOLBAR_EDIT)->visible = false;
  AssignKey(c, ID_GO, "Ctrl+Shift+G");
  AddMenuCommand(c, "Build", ID_GO);
  c.textLabels = true;
  c.tooltips = false;
  EXPECT_TRUE(SetUserImage(c, ID_FILE_NEW, 2));
  EXPECT_TRUE(SetUserImage(c, ID_USER_TOOL_FIRST, 0));
  EXPECT_FALSE(SetUserImage(c, 0, 1));      // a separator
  EXPECT_FALSE(SetUserImage(c, 99999, 1));  // no command
  SaveCustomization(settings, c);
  EXPECT_EQ(LoadCustomization(settings), c);
  EXPECT_EQ(UserImageOf(LoadCustomization(settings), ID_FILE_NEW), 2);

  // The user toolbar is the fourth, after the three defaults. Text, an unknown id and an empty
  // item are dropped one by one, which leaves 32771 and 32774 in their order.
  settings.SetString("Settings", "Toolbar4Buttons", "32771,x,99999,,32774");
  settings.SetInt("Settings", "Toolbar1Id",
                  4242);  // not a toolbar: Standard comes back with its defaults
  Customization loaded = LoadCustomization(settings);
  EXPECT_EQ(FindToolbar(loaded, mine)->def.buttons, (std::vector<int>{32771, 32774}));
  EXPECT_EQ(FindToolbar(loaded, ID_TOOLBAR_STANDARD)->def, DefaultToolbars()[0]);

  // Just the first and last pairs are whole: the others have a bad or missing id, an unknown
  // command, a negative image or no image.
  settings.SetString("Settings", "UserImages", "57600:1,x:2,99999:3,32771:-4,32774:,:5,32775:7");
  EXPECT_EQ(LoadCustomization(settings).userImages,
            (std::map<int, int>{{ID_FILE_NEW, 1}, {ID_GO, 7}}));
}

}  // namespace
}  // namespace obrenta
