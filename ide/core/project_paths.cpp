/*
 * Converts between absolute paths and paths relative to a folder, by text alone except for the
 * ".." step, which ResolveDotDot does. MakeRelativePath cuts the folder back level by level until
 * it holds the path, and the depth functions then count the "../" needed. Folders must end with
 * "/", as FolderPart would otherwise drop their last name.
 */
#include "ide/core/project_paths.h"

#include "platform/resolved_paths.h"

namespace obrenta {

std::string GetFileExtension(std::string_view path) {
  return std::string(path.substr(pelmora::ExtensionStart(path)));
}

int GetFolderDepth(std::string_view path) {
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  int count = 0;
  for (size_t slash = path.rfind('/'); slash != std::string_view::npos; slash = path.rfind('/')) {
    path = path.substr(0, slash);
    ++count;
  }
  // The root gives -1, so the difference in GetSubfolderDepth also holds from "/": "/p/build/" has
  // depth 1, and 1 - (-1) gives two levels.
  return count - 1;
}

int GetSubfolderDepth(std::string_view outer, std::string_view inner) {
  if (!inner.starts_with(outer)) return -1;
  return GetFolderDepth(inner) - GetFolderDepth(outer);
}

std::string StripFolderLevels(std::string_view folder, int n) {
  if (folder == "/") return "/";  // nothing lies above the root
  if (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  for (int i = 0; i < n; ++i) {
    size_t slash = folder.rfind('/');
    if (slash != std::string_view::npos) folder = folder.substr(0, slash);
  }
  if (folder.empty()) return "/";
  return std::string(folder);
}

std::string_view FolderPart(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string_view NamePart(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view BaseName(std::string_view fileName) {
  return fileName.substr(0, pelmora::ExtensionStart(fileName));
}

std::string MakeRelativePath(std::string_view path, std::string_view folder) {
  std::string_view pathFolder = FolderPart(path);
  std::string_view projectFolder = FolderPart(folder);
  if (!pathFolder.starts_with('/') || !projectFolder.starts_with('/')) return std::string(path);

  // The longest folder above (or equal to) the project folder that holds the path.
  std::string common;
  // Ends at the latest when StripFolderLevels has nothing left to cut and returns "/".
  for (int k = 0;; ++k) {
    common = StripFolderLevels(projectFolder, k);
    if (common == "/") break;
    // The match must end at a "/", or "/proj" would pass for a folder above "/project/a.c".
    if (pathFolder.starts_with(common) && pathFolder.size() > common.size() &&
        pathFolder[common.size()] == '/')
      break;
  }
  // For /p/src/a.c seen from /p/build/ the common part is "/p": one "../", then "src/" and "a.c"
  // give "../src/a.c".
  std::string result;
  for (int up = GetSubfolderDepth(common, projectFolder); up > 0; --up) result += "../";
  size_t restStart = common == "/" ? 1 : common.size() + 1;
  result += pathFolder.substr(restStart);
  result += NamePart(path);
  return result;
}

std::string MakeAbsolutePath(std::string_view folder, std::string_view relativePath) {
  std::string_view projectFolder = FolderPart(folder);
  if (!projectFolder.starts_with('/')) return std::string(relativePath);
  std::string joined = relativePath.starts_with('/')
                           ? std::string(relativePath)
                           : std::string(projectFolder) + std::string(relativePath);
  return pelmora::ResolveDotDot(joined);
}

}  // namespace obrenta
