/*
 * Answers two questions about resource modules, each by outlining the modules one by one in the
 * caller's order; nothing is kept between calls, so each call outlines them again.
 */
#include "driver/resource_modules.h"

#include "resbuilder/sonaveth/mco_module.h"

namespace driver {

std::vector<std::string> ResourceDataFiles(const std::vector<std::string>& modules) {
  std::vector<std::string> files;
  for (const std::string& module : modules) {
    const std::vector<std::string> named = sonaveth::McoOutline(module).dataFiles;
    // Duplicates stay: a file that two modules name is listed twice.
    files.insert(files.end(), named.begin(), named.end());
  }
  return files;
}

std::string ModuleDefining(const std::vector<std::string>& modules, const std::string& symbol) {
  // Items of another kind with the same name are passed over; a match ends the search before later
  // modules are outlined.
  for (const std::string& path : modules)
    for (const sonaveth::McoSegment& segment : sonaveth::McoOutline(path).segments)
      for (const sonaveth::McoItem& item : segment.items)
        if (item.kind == sonaveth::McoItem::Public && item.name == symbol) return path;
  return "";
}

}  // namespace driver
