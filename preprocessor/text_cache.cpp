#include "preprocessor/text_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/regular_file.h"
#include "preprocessor/text_hash.h"

namespace embrith {

namespace {

constexpr std::string_view kEntryTag = "embrith text 1\n";

// The folder keeps this many files at most; the least recently used go first.
constexpr size_t kKeptFiles = 128;

// A kept text larger than this is not worth the disk space it takes.
constexpr size_t kLargestEntry = size_t{32} << 20;

void AddField(std::string& material, std::string_view field) {
  material += std::to_string(field.size());
  material += ':';
  material += field;
  material += '\n';
}

// Adds the file's name and bytes to the key as AddField would, reading the
// file piece by piece; false when it is no regular file or its size changes
// while it is read.
bool AddFileField(TextHasher& key, const std::string& path) {
  int fd = pelmora::OpenRegularFile(path);
  if (fd < 0) return false;
  struct stat info;
  bool regular = fstat(fd, &info) == 0;
  auto expected = static_cast<size_t>(regular ? info.st_size : 0), got = size_t{0};
  std::string head;
  AddField(head, path);
  key.Add(head + std::to_string(expected) + ":");
  char buffer[65536];
  ssize_t n = 0;
  while (regular && got <= expected && (n = read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    key.Add({buffer, static_cast<size_t>(n)});
    got += static_cast<size_t>(n);
  }
  close(fd);
  key.Add("\n");
  return regular && n == 0 && got == expected;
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
void TrimFolder(const pelmora::UserFolder& folder) {
  int fd = dup(folder.Descriptor());
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (!dir) {
    if (fd >= 0) close(fd);
    return;
  }
  std::vector<std::pair<timespec, std::string>> files;
  while (dirent* entry = readdir(dir)) {
    struct stat info;
    if (fstatat(folder.Descriptor(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode))
      files.emplace_back(info.st_mtim, entry->d_name);
  }
  closedir(dir);
  if (files.size() <= kKeptFiles) return;
  auto newer = [](const auto& a, const auto& b) {
    return a.first.tv_sec != b.first.tv_sec ? a.first.tv_sec > b.first.tv_sec
                                            : a.first.tv_nsec > b.first.tv_nsec;
  };
  std::sort(files.begin(), files.end(), newer);
  for (size_t i = kKeptFiles; i < files.size(); ++i)
    unlinkat(folder.Descriptor(), files[i].second.c_str(), 0);
}

}  // namespace

TextKey MakeTextKey(const std::string& identities, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& files) {
  TextKey key{"", files};
  if (identities.empty()) return key;
  std::string material(kEntryTag);
  AddField(material, identities);
  for (const auto& argument : arguments) AddField(material, argument);
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    AddField(material, value ? value : "-");
  }
  TextHasher hasher;
  hasher.Add(material);
  for (const auto& file : files)
    if (!AddFileField(hasher, file)) return key;
  key.name = hasher.Hex();
  return key;
}

bool FindKeptText(const pelmora::UserFolder& folder, const TextKey& key, ConvertedText& text) {
  if (!folder.IsOpen() || key.name.empty()) return false;
  std::string entry, entryName = key.name + ".i";
  if (!folder.ReadFile(entryName, kLargestEntry, entry)) return false;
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
  utimensat(folder.Descriptor(), entryName.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);  // used now
  return true;
}

bool NamesKeyFilesOnly(const TextKey& key, const ConvertedText& text) {
  for (const auto& file : text.files) {
    bool covered = false;
    for (const auto& known : key.files)  // cpp names a forced header found here "./name"
      covered = covered || known == file || "./" + known == file;
    if (!covered) return false;
  }
  return true;
}

void KeepText(const pelmora::UserFolder& folder, const TextKey& key, const ConvertedText& text) {
  if (!folder.IsOpen() || key.name.empty()) return;
  std::string entry = EntryText(key, text);
  if (entry.size() <= kLargestEntry && folder.ReplaceFile(key.name + ".i", entry))
    TrimFolder(folder);
}

}  // namespace embrith
