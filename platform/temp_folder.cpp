/*
 * Makes private folders under the temporary folder and ties the removal of one to an object's
 * lifetime.
 */
#include "platform/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/path_names.h"

namespace pelmora {

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  return WithoutTrailingSlash(dir && *dir ? dir : "/tmp");
}

std::string MakePrivateTempFolder(const std::string& prefix) {
  // mkdtemp writes the unique characters over the six X's in place, so pattern itself becomes the
  // path returned.
  std::string pattern = TempFolder() + "/" + prefix + "XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : "";
}

PrivateTempFolder::PrivateTempFolder(const std::string& prefix)
    : path_(MakePrivateTempFolder(prefix)) {}

PrivateTempFolder::~PrivateTempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace pelmora
