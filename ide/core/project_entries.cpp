#include "ide/core/project_entries.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include "ide/core/project_paths.h"
#include "ide/core/settings.h"
#include "ide/core/text_util.h"
#include "platform/resolved_paths.h"

namespace obrenta {

namespace {

std::string ReplaceAll(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

bool IsFolder(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

bool HoldsLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

// The folder's real path, ending with "/"; the folder as given when it has none.
std::string RealFolder(const std::string& folder) {
  std::unique_ptr<char, decltype(&free)> real(realpath(folder.c_str(), nullptr), &free);
  if (!real) return folder;
  std::string path = real.get();
  return path.back() == '/' ? path : path + "/";
}

// Whether the relative path, resolved from the folder, names the file.
bool NamesFile(const std::string& folder, const std::string& relative, const std::string& file) {
  std::string named = MakeAbsolutePath(folder, relative);
  return named == MakeAbsolutePath(folder, file) || pelmora::IsSameFile(named, file);
}

}  // namespace

std::string ProjectFileRefusal(const std::string& file, const std::string& folder) {
  std::string_view name = NamePart(file);
  if (name.empty() || name == "." || name == ".." || IsFolder(file)) return "it names a folder";
  if (HoldsLineBreak(name))
    return "its name holds a line break, which the project file cannot hold";
  if (ProjectFileEntry(file, folder).empty())
    return "its path from the project's folder holds a line break, which the project file cannot "
           "hold";
  return {};
}

namespace {

// The shortest path relative to the folder that the system resolves from
// there to the file and that `fits`: the path as written, or the one between
// the real paths of both folders (a ".." after a link leaves the link's
// target). Empty when none does.
std::string ShortestPathFromFolder(const std::string& file, const std::string& folder,
                                   bool (*fits)(const std::string& relative)) {
  const std::string fromReal = MakeRelativePath(
      RealFolder(std::string(FolderPart(file))) + std::string(NamePart(file)), RealFolder(folder));
  std::string best;
  for (const std::string& relative : {MakeRelativePath(file, folder), fromReal}) {
    if (relative.empty() || relative.starts_with('/') || !fits(relative)) continue;
    if (NamesFile(folder, relative, file) && (best.empty() || relative.size() < best.size()))
      best = relative;
  }
  return best;
}

}  // namespace

std::string PathFromFolder(const std::string& file, const std::string& folder) {
  std::string relative =
      ShortestPathFromFolder(file, folder, [](const std::string&) { return true; });
  return relative.empty() ? file : relative;
}

std::string ProjectFileEntry(const std::string& file, const std::string& folder) {
  // A "\\" in a name would read as a separator.
  std::string relative = ShortestPathFromFolder(file, folder, [](const std::string& path) {
    return path.find('\\') == path.npos && !HoldsLineBreak(path);
  });
  if (!relative.empty()) return ReplaceAll(relative, '/', '\\');
  return HoldsLineBreak(file) ? std::string() : file;
}

std::string FileOfProjectEntry(const std::string& folder, const std::string& entry) {
  return MakeAbsolutePath(folder, entry.starts_with('/') ? entry : ReplaceAll(entry, '\\', '/'));
}

std::vector<std::string> SkippedEntryLines(
    const std::string& section, const std::vector<std::pair<std::string, std::string>>& lines,
    int loaded) {
  // The keys read, each counted at its first line only.
  std::set<std::string> unread;
  for (int i = 0; i < loaded; ++i) {
    std::string key = NumberedKey("File", i);
    std::transform(key.begin(), key.end(), key.begin(), AsciiUpper);
    unread.insert(key);
  }
  std::vector<std::string> skipped;
  for (const auto& [key, value] : lines) {
    std::string upper = key;
    std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
    if (unread.erase(upper) == 0 && !value.empty())
      skipped.push_back("[" + section + "] " + key + "=" + value);
  }
  return skipped;
}

}  // namespace obrenta
