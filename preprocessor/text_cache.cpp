#include "preprocessor/text_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/user_files.h"
#include "preprocessor/text_hash.h"

namespace embrith {

namespace {

constexpr std::string_view kEntryTag = "embrith text 1\n";

// The folder keeps this many files at most; the least recently used go first.
constexpr size_t kKeptFiles = 128;

// Words that make a text depend on more than its key: a file found by
// searching, the date or time, another file's date. An argument (a macro's
// value) cannot hold a directive, only these operators and macros.
constexpr std::string_view kSourceWords[] = {"include",  "import",        "__DATE__",
                                             "__TIME__", "__TIMESTAMP__", "dependency"};
constexpr std::string_view kArgumentWords[] = {"__has_include", "__DATE__", "__TIME__",
                                               "__TIMESTAMP__", "dependency"};

template <size_t N>
bool MayDependOnMore(std::string_view text, const std::string_view (&words)[N]) {
  std::string joined;  // the text with its line splices removed
  joined.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
    } else if (text[i] == '\\' && i + 2 < text.size() && text[i + 1] == '\r' &&
               text[i + 2] == '\n') {
      i += 2;
    } else {
      joined.push_back(text[i]);
    }
  }
  for (std::string_view word : words)
    if (joined.find(word) != std::string::npos) return true;
  return false;
}

void AddField(std::string& material, std::string_view field) {
  material += std::to_string(field.size());
  material += ':';
  material += field;
  material += '\n';
}

// Reads "<decimal>" up to the separator at `p`; false on anything else.
bool ReadNumber(std::string_view entry, size_t& p, char separator, size_t& number) {
  size_t end = entry.find(separator, p);
  if (end == std::string_view::npos || end == p || end - p > 12) return false;
  number = 0;
  for (size_t i = p; i < end; ++i) {
    if (entry[i] < '0' || entry[i] > '9') return false;
    number = number * 10 + static_cast<size_t>(entry[i] - '0');
  }
  p = end + 1;
  return true;
}

bool ReadField(std::string_view entry, size_t& p, std::string& field) {
  size_t size = 0;
  if (!ReadNumber(entry, p, ':', size) || size > entry.size() - p) return false;
  field.assign(entry.substr(p, size));
  p += size;
  return p < entry.size() && entry[p++] == '\n';
}

std::string EntryText(const TextKey& key, const ConvertedText& text) {
  std::string entry(kEntryTag);
  AddField(entry, key.name);
  entry += std::to_string(text.files.size()) + "\n";
  for (const auto& file : text.files) AddField(entry, file);
  AddField(entry, text.text);
  entry += TextHash(entry) + "\n";
  return entry;
}

// Deletes the least recently used files beyond kKeptFiles (a text served
// from the cache counts as used: it gets a new modification time).
void TrimFolder(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::pair<timespec, std::string>> files;
  while (dirent* entry = readdir(dir)) {
    std::string path = folder + "/" + entry->d_name;
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
      files.emplace_back(info.st_mtim, path);
  }
  closedir(dir);
  if (files.size() <= kKeptFiles) return;
  auto newer = [](const auto& a, const auto& b) {
    return a.first.tv_sec != b.first.tv_sec ? a.first.tv_sec > b.first.tv_sec
                                            : a.first.tv_nsec > b.first.tv_nsec;
  };
  std::sort(files.begin(), files.end(), newer);
  for (size_t i = kKeptFiles; i < files.size(); ++i) unlink(files[i].second.c_str());
}

}  // namespace

TextKey MakeTextKey(const std::string& identities, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& files) {
  TextKey key{"", files};
  if (identities.empty()) return key;
  std::string material(kEntryTag);
  AddField(material, identities);
  for (const auto& argument : arguments) {
    if (MayDependOnMore(argument, kArgumentWords)) return key;
    AddField(material, argument);
  }
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    AddField(material, value ? value : "-");
  }
  std::string bytes;
  for (const auto& file : files) {
    if (!pelmora::ReadFileWhole(file, bytes) || MayDependOnMore(bytes, kSourceWords)) return key;
    AddField(material, file);
    AddField(material, bytes);
  }
  key.name = TextHash(material);
  return key;
}

bool FindKeptText(const std::string& folder, const TextKey& key, ConvertedText& text) {
  if (folder.empty() || key.name.empty()) return false;
  std::string entry, path = folder + "/" + key.name + ".i";
  if (!pelmora::ReadFileWhole(path, entry)) return false;
  std::string_view view = entry;
  if (view.size() < kEntryTag.size() + 33 || view.substr(0, kEntryTag.size()) != kEntryTag ||
      view.back() != '\n')
    return false;
  std::string_view body = view.substr(0, view.size() - 33);
  if (TextHash(body) != view.substr(body.size(), 32)) return false;
  size_t p = kEntryTag.size(), count = 0;
  std::string name;
  if (!ReadField(body, p, name) || name != key.name || !ReadNumber(body, p, '\n', count))
    return false;
  ConvertedText found;
  for (size_t i = 0; i < count; ++i) {
    if (!ReadField(body, p, name)) return false;
    found.files.push_back(name);
  }
  if (!ReadField(body, p, found.text) || p != body.size()) return false;
  text = std::move(found);
  utimensat(AT_FDCWD, path.c_str(), nullptr, 0);  // used now
  return true;
}

void KeepText(const std::string& folder, const TextKey& key, const ConvertedText& text) {
  if (folder.empty() || key.name.empty()) return;
  for (const auto& file : text.files) {
    bool covered = false;
    for (const auto& known : key.files)  // cpp names a forced header found here "./name"
      covered = covered || known == file || "./" + known == file;
    if (!covered) return;
  }
  if (pelmora::ReplaceFileWhole(folder + "/" + key.name + ".i", EntryText(key, text)))
    TrimFolder(folder);
}

}  // namespace embrith
