#include "platform/temp_folder.h"

#include <cstdlib>

namespace pelmora {

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = dir && *dir ? dir : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string MakePrivateTempFolder(const std::string& prefix) {
  std::string pattern = TempFolder() + "/" + prefix + "XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : "";
}

}  // namespace pelmora
