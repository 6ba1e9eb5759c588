/*
 * Checks the shortened paths of recent files, the saved window placement and its fit to the
 * screens, and the saved groups of tabs. The settings tests write to settings held in memory and
 * read them back, partly after putting in damaged text.
 */
#include "ide/core/frame_layout.h"
#include "ide/core/tab_group_layout.h"

#include <gtest/gtest.h>

namespace obrenta {
namespace {

TEST(FrameLayout, RecentNamesAreShortenedToThirtyCharacters) {
  struct Case {
    const char* path;
    const char* shown;
  };
  // The first folder and as many trailing parts as fit are kept around "...".
  // "/home/.../pelmora/blink/main.c" has exactly 30 characters and stays; with "blinking" it would
  // have 33, so "pelmora" goes too. If even the first folder and the file name do not fit, the
  // name stands alone, cut at 30.
  const Case cases[] = {
      {"/home/u/demo/main.c", "/home/u/demo/main.c"},
      {"/home/user/projects/pelmora/blink/main.c", "/home/.../pelmora/blink/main.c"},
      {"/home/user/projects/pelmora/blinking/main.c", "/home/.../blinking/main.c"},
      {"/home/user/projects/pelmora/blink/long_file_name.c", "/home/.../long_file_name.c"},
      {"/home/user/projects/pelmora/blink/a_very_long_file_name.c", "a_very_long_file_name.c"},
      {"/home/user/projects/pelmora/blink/an_even_longer_file_name.c",
       "an_even_longer_file_name.c"},
      {"/x/a_file_name_of_more_than_thirty_characters.c", "a_file_name_of_more_than_thirt"},
  };
  for (const Case& c : cases) {
    std::string shown = ShortenDisplayName(c.path);
    EXPECT_EQ(shown, c.shown) << c.path;
    EXPECT_LE(shown.size(), kRecentDisplayLength);
  }
}

TEST(FrameLayout, PlacementRoundTripsAndBadValuesReadAsNone) {
  CMemorySettings settings;
  EXPECT_FALSE(LoadWindowPlacement(settings));
  // A negative position is valid, as a window may reach beyond the left edge.
  WindowPlacement placement{{-20, 40, 900, 700}, true};
  SaveWindowPlacement(settings, placement);
  EXPECT_EQ(LoadWindowPlacement(settings), placement);
  // Slivers an earlier version kept are not brought back; the least size is.
  settings.SetString("Settings", "WindowPlacement", "200,150,320,200,0");
  EXPECT_EQ(LoadWindowPlacement(settings), (WindowPlacement{{200, 150, 320, 200}, false}));
  // The fields are x, y, width, height and the maximised flag. The last two values miss the least
  // size of 320 by 200 by one, in width and in height.
  for (const char* bad : {"1,2,3", "1,2,0,5,0", "a,b,c,d,e", "200,150,4,26,1", "0,0,403,50,0",
                          "0,0,319,600,0", "0,0,800,199,1"}) {
    settings.SetString("Settings", "WindowPlacement", bad);
    EXPECT_FALSE(LoadWindowPlacement(settings)) << bad;
  }
}

TEST(FrameLayout, WindowIsKeptOnAVisibleScreen) {
  const std::vector<Rect> screens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  struct Case {
    Rect window, expected;
  };
  // The second window touches no screen and goes to the bottom right of the first: 1920 - 800 =
  // 1120 and 1080 - 600 = 480. The third has 120 columns on the first screen and 680 on the
  // second, so it moves to 1920.
  const Case cases[] = {
      {{100, 100, 800, 600}, {100, 100, 800, 600}},     // already visible
      {{5000, 3000, 800, 600}, {1120, 480, 800, 600}},  // on a screen that is gone
      {{1800, 100, 800, 600}, {1920, 100, 800, 600}},   // mostly on the second screen
      {{-50, -30, 3000, 2000}, {0, 0, 1920, 1080}},     // larger than the screen
  };
  for (const Case& c : cases) EXPECT_EQ(KeepOnScreen(c.window, screens), c.expected) << c.window.x;
  // Without a known screen the rectangle is returned as it came, however small.
  EXPECT_EQ(KeepOnScreen({5, 5, 10, 10}, {}), (Rect{5, 5, 10, 10}));
}

}  // namespace
}  // namespace obrenta

namespace obrenta {
namespace {

TEST(TabGroupLayout, GroupsRoundTripThroughTheSettings) {
  CMemorySettings settings;
  EXPECT_TRUE(LoadTabGroups(settings).empty());
  // Covers a path with a space and a group without files, which must both survive.
  TabGroupLayout groups{{false, {"/p/main.c", "/p/io.h"}}, {true, {"/p/b c.c"}}, {false, {}}};
  SaveTabGroups(settings, groups);
  EXPECT_EQ(LoadTabGroups(settings), groups);
  // Saving fewer groups than before must not let the old second and third group return.
  SaveTabGroups(settings, {{false, {"/p/only.c"}}});
  EXPECT_EQ(LoadTabGroups(settings), (TabGroupLayout{{false, {"/p/only.c"}}}));
}

}  // namespace
}  // namespace obrenta
