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

// Whether an entry read in the folder names the file.
bool NamesFile(const std::string& folder, const std::string& entry, const std::string& file) {
  std::string loaded = FileOfProjectEntry(folder, entry);
  return loaded == MakeAbsolutePath(folder, file) || pelmora::IsSameFile(loaded, file);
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

std::string ProjectFileEntry(const std::string& file, const std::string& folder) {
  // The path from the folder as written, and from the real paths of both
  // folders (a ".." after a link leaves the link's target): the shorter of
  // those that name the file.
  const std::string fromReal = MakeRelativePath(
      RealFolder(std::string(FolderPart(file))) + std::string(NamePart(file)), RealFolder(folder));
  std::string best;
  for (const std::string& relative : {MakeRelativePath(file, folder), fromReal}) {
    if (relative.empty() || relative.starts_with('/') || relative.find('\\') != relative.npos)
      continue;  // no path from the folder, or a "\\" that would read as a separator
    std::string entry = ReplaceAll(relative, '/', '\\');
    if (!HoldsLineBreak(entry) && NamesFile(folder, entry, file) &&
        (best.empty() || entry.size() < best.size()))
      best = entry;
  }
  if (!best.empty()) return best;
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
