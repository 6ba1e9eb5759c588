/*
 * Edits paths purely as strings, without asking the file system; ChangeExtension cuts where
 * ExtensionStart points.
 */
#include "platform/path_names.h"

namespace pelmora {

std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string WithoutTrailingSlash(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

size_t ExtensionStart(std::string_view path) {
  // Without a slash, rfind gives npos, and adding one wraps to 0.
  const size_t nameStart = path.rfind('/') + 1;  // 0 without a slash
  const size_t dot = path.rfind('.');
  // In "a.b/c" the dot at 1 precedes the name at 4, so the length 5 is returned.
  return dot == std::string_view::npos || dot <= nameStart ? path.size() : dot;
}

std::string ChangeExtension(std::string_view path, std::string_view extension) {
  std::string changed(path.substr(0, ExtensionStart(path)));
  changed += extension;
  return changed;
}

}  // namespace pelmora
