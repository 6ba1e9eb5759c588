// The tab groups of the document area as the workspace keeps them: the
// groups in order, each with the side on which it was split off and the
// documents it shows.
#pragma once

#include <string>
#include <vector>

#include "ide/core/settings.h"

namespace obrenta {

struct TabGroup {
  bool vertical = false;               // beside the groups before it (else below them)
  std::vector<std::string> documents;  // paths, in tab order
  bool operator==(const TabGroup&) const = default;
};

using TabGroupLayout = std::vector<TabGroup>;

// The layout in the workspace settings; empty when none is kept.
TabGroupLayout LoadTabGroups(const ISettings& settings);
void SaveTabGroups(ISettings& settings, const TabGroupLayout& groups);

}  // namespace obrenta
