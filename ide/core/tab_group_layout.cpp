#include "ide/core/tab_group_layout.h"

#include <algorithm>

namespace obrenta {

namespace {

std::string GroupKey(size_t group, const std::string& field) {
  return "TabGroup" + std::to_string(group + 1) + field;
}

}  // namespace

TabGroupLayout LoadTabGroups(const ISettings& settings) {
  TabGroupLayout groups;
  int count = settings.GetInt(kWorkspace, "TabGroupCount", 0);
  for (size_t g = 0; g < static_cast<size_t>(std::max(count, 0)); ++g) {
    TabGroup group;
    group.vertical = settings.GetInt(kWorkspace, GroupKey(g, "Vertical"), 0) != 0;
    int documents = settings.GetInt(kWorkspace, GroupKey(g, "DocumentCount"), 0);
    for (int d = 1; d <= documents; ++d) {
      std::string path =
          settings.GetString(kWorkspace, GroupKey(g, "Document" + std::to_string(d)), "");
      if (!path.empty()) group.documents.push_back(path);
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

void SaveTabGroups(ISettings& settings, const TabGroupLayout& groups) {
  settings.SetInt(kWorkspace, "TabGroupCount", static_cast<int>(groups.size()));
  for (size_t g = 0; g < groups.size(); ++g) {
    settings.SetInt(kWorkspace, GroupKey(g, "Vertical"), groups[g].vertical ? 1 : 0);
    settings.SetInt(kWorkspace, GroupKey(g, "DocumentCount"),
                    static_cast<int>(groups[g].documents.size()));
    for (size_t d = 0; d < groups[g].documents.size(); ++d)
      settings.SetString(kWorkspace, GroupKey(g, "Document" + std::to_string(d + 1)),
                         groups[g].documents[d]);
  }
}

}  // namespace obrenta
