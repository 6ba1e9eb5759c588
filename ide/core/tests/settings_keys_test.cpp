// The keys under which the workspace keeps its numbered entries: settings
// written by one version are read by the next, so the names are fixed.
#include <gtest/gtest.h>

#include "ide/core/customization.h"
#include "ide/core/settings.h"
#include "ide/core/tab_group_layout.h"
#include "ide/core/user_tools.h"

namespace obrenta {
namespace {

// One key of the workspace group and the exact text expected under it; numbers are compared as
// text too.
struct KeptValue {
  const char* key;
  const char* value;
};

void ExpectKept(const CMemorySettings& settings, std::initializer_list<KeptValue> values) {
  for (const KeptValue& kept : values)
    EXPECT_EQ(settings.GetString(kWorkspace, kept.key, "<none>"), kept.value) << kept.key;
}

// The first tool in the list, index 0, gets the keys that start with UserTool1; the count is kept
// under a key of its own.
TEST(SettingsKeys, UserToolsCountFromOne) {
  CMemorySettings settings;
  SaveUserTools(settings, {{"&Count", "wc", "-l", "/tmp"}, {"&List", "ls", "", ""}});
  ExpectKept(settings, {{"UserToolCount", "2"},
                        {"UserTool1Name", "&Count"},
                        {"UserTool1Command", "wc"},
                        {"UserTool1Arguments", "-l"},
                        {"UserTool1InitialFolder", "/tmp"},
                        {"UserTool2Name", "&List"}});
}

// Group and document are numbered separately, each from 1: groups[1].documents[0] is found under
// TabGroup2Document1. Loading must give back equal groups, which also covers the values not listed
// here.
TEST(SettingsKeys, TabGroupsAndTheirDocumentsCountFromOne) {
  CMemorySettings settings;
  TabGroupLayout groups(2);
  groups[0].documents = {"/p/a.c", "/p/b.c"};
  groups[1].vertical = true;
  groups[1].documents = {"/p/c.h"};
  SaveTabGroups(settings, groups);
  ExpectKept(settings, {{"TabGroupCount", "2"},
                        {"TabGroup1Vertical", "0"},
                        {"TabGroup1DocumentCount", "2"},
                        {"TabGroup1Document1", "/p/a.c"},
                        {"TabGroup1Document2", "/p/b.c"},
                        {"TabGroup2Vertical", "1"},
                        {"TabGroup2Document1", "/p/c.h"}});
  EXPECT_EQ(LoadTabGroups(settings), groups);
}

// Starts from the defaults and gives keys to one command, so a KeyCommandCount of 1 also shows
// that the defaults add no key commands to the settings.
TEST(SettingsKeys, ToolbarsAndKeyCommandsCountFromOne) {
  CMemorySettings settings;
  Customization customization = DefaultCustomization();
  customization.keys[ID_BUILD_ALL] = {"F7", "Ctrl+B"};
  SaveCustomization(settings, customization);
  const ToolbarState& first = customization.toolbars.front();
  // Compared with the first default toolbar rather than with fixed text, so a change of the
  // defaults does not break a test about key names.
  EXPECT_EQ(settings.GetInt(kWorkspace, "Toolbar1Id", 0), first.def.id);
  EXPECT_EQ(settings.GetString(kWorkspace, "Toolbar1Title", ""), first.def.title);
  ExpectKept(settings, {{"KeyCommandCount", "1"},
                        {"KeyCommand1Count", "2"},
                        {"KeyCommand1Key1", "F7"},
                        {"KeyCommand1Key2", "Ctrl+B"}});
  EXPECT_EQ(settings.GetInt(kWorkspace, "KeyCommand1Id", 0), ID_BUILD_ALL);
}

}  // namespace
}  // namespace obrenta
