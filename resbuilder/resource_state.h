// The builder's process-wide state between the exported calls.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace gastrel {

struct ResourceState {
  std::string sonavethFolder;              // without a trailing slash
  std::vector<std::string> resourceFiles;  // in the order given
  // name, address (-1 until placed); a deque, so that a name handed out stays
  // where it is while more symbols are added
  std::deque<std::pair<std::string, int>> resourceSymbols;
  size_t symbolCursor = 0;  // next pair handed out

  void Clear() {
    resourceFiles.clear();
    resourceSymbols.clear();
    symbolCursor = 0;
  }
};

ResourceState& State();

// Places the resource data (ResData_Process): the number of symbols, 0 when
// there is nothing to do, or minus the error number after its message (-1
// without a Sonaveth folder: no installation was found, which R001 said).
int ProcessResources(ResourceState& state, const std::string& base);

// Builds the flash image (ResData_Build): 0, or -7 after R007.
int BuildFlashImage(const ResourceState& state, const std::string& base,
                    const std::string& programImage, const std::string& resourceImage,
                    int runtimeVersion);

// The path of a Sonaveth tool: folder "/bin/" name.
std::string ToolPath(const ResourceState& state, const char* name);

}  // namespace gastrel
