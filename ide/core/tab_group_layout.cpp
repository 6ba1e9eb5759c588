/*
 * Writes the tab groups as numbered settings under kWorkspace and reads them back, the stored
 * counts telling the reader how many groups and documents to ask for.
 */
#include "ide/core/tab_group_layout.h"

#include <algorithm>

namespace obrenta {

TabGroupLayout LoadTabGroups(const ISettings& settings) {
  TabGroupLayout groups;
  int count = settings.GetInt(kWorkspace, "TabGroupCount", 0);
  // A negative count is raised to 0 first, as the cast to size_t would turn -1 into a huge number
  // of groups.
  for (size_t g = 0; g < static_cast<size_t>(std::max(count, 0)); ++g) {
    TabGroup group;
    group.vertical =
        settings.GetInt(kWorkspace, NumberedKey("TabGroup", g + 1, "Vertical"), 0) != 0;
    int documents = settings.GetInt(kWorkspace, NumberedKey("TabGroup", g + 1, "DocumentCount"), 0);
    for (int d = 1; d <= documents; ++d) {
      std::string path = settings.GetString(
          kWorkspace, NumberedKey("TabGroup", g + 1, NumberedKey("Document", d)), "");
      // An entry without a path is passed over, so a group can come back with fewer documents than
      // its count.
      if (!path.empty()) group.documents.push_back(path);
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

void SaveTabGroups(ISettings& settings, const TabGroupLayout& groups) {
  // Keys of a larger, earlier layout are not removed; the counts keep LoadTabGroups from reaching
  // them.
  settings.SetInt(kWorkspace, "TabGroupCount", static_cast<int>(groups.size()));
  for (size_t g = 0; g < groups.size(); ++g) {
    settings.SetInt(kWorkspace, NumberedKey("TabGroup", g + 1, "Vertical"),
                    groups[g].vertical ? 1 : 0);
    settings.SetInt(kWorkspace, NumberedKey("TabGroup", g + 1, "DocumentCount"),
                    static_cast<int>(groups[g].documents.size()));
    for (size_t d = 0; d < groups[g].documents.size(); ++d)
      settings.SetString(kWorkspace, NumberedKey("TabGroup", g + 1, NumberedKey("Document", d + 1)),
                         groups[g].documents[d]);
  }
}

}  // namespace obrenta
