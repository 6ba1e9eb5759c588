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
#include "platform/user_files.h"
#include "preprocessor/preprocessor_program.h"
#include "preprocessor/text_hash.h"

namespace embrith {

namespace {

constexpr std::string_view kEntryTag = "embrith text 1\n";

// An entry that says that the key's text may not be kept: this tag, the key.
constexpr std::string_view kNotKeepableTag = "embrith not keepable 1\n";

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
// file piece by piece, and writes them to `copy` (-1: none); false when it is
// no regular file, its size changes while it is read, or the copy fails.
bool AddFileField(TextHasher& key, const std::string& path, int copy) {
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
  bool copied = true;
  while (regular && copied && got <= expected && (n = read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    key.Add({buffer, static_cast<size_t>(n)});
    got += static_cast<size_t>(n);
    if (copy >= 0) copied = pelmora::WriteAll(copy, {{buffer, static_cast<size_t>(n)}});
  }
  close(fd);
  key.Add("\n");
  return regular && copied && n == 0 && got == expected;
}

// A new file private to the process, for a copy; -1 when it cannot be made.
int NewCopy(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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

// Whether the file is the record of where cc1 is, which is never trimmed:
// without it every build would ask cpp again.
bool IsProgramRecord(const std::string& name) { return name.rfind(kProgramRecordPrefix, 0) == 0; }

// Deletes the least recently used files beyond kKeptFiles (a text served
// from the cache counts as used: it gets a new modification time). The
// folder is opened anew, so that it is read from its start each time (a
// copy of the descriptor would share where the last reading ended).
void TrimFolder(const pelmora::UserFolder& folder) {
  int fd = openat(folder.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (!dir) {
    if (fd >= 0) close(fd);
    return;
  }
  std::vector<std::pair<timespec, std::string>> files;
  size_t records = 0;
  while (dirent* entry = readdir(dir)) {
    struct stat info;
    if (fstatat(folder.Descriptor(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode))
      continue;
    if (IsProgramRecord(entry->d_name))
      ++records;
    else
      files.emplace_back(info.st_mtim, entry->d_name);
  }
  closedir(dir);
  const size_t keep = kKeptFiles > records ? kKeptFiles - records : 0;
  if (files.size() <= keep) return;
  auto newer = [](const auto& a, const auto& b) {
    return a.first.tv_sec != b.first.tv_sec ? a.first.tv_sec > b.first.tv_sec
                                            : a.first.tv_nsec > b.first.tv_nsec;
  };
  std::sort(files.begin(), files.end(), newer);
  for (size_t i = keep; i < files.size(); ++i)
    unlinkat(folder.Descriptor(), files[i].second.c_str(), 0);
}

// Writes an entry and trims the folder.
void KeepEntry(const pelmora::UserFolder& folder, const std::string& name,
               const std::string& entry) {
  if (entry.size() <= kLargestEntry && folder.ReplaceFile(name, entry)) TrimFolder(folder);
}

std::string NotKeepableEntry(const TextKey& key) {
  return std::string(kNotKeepableTag) + key.name + "\n";
}

}  // namespace

TextKey MakeTextKey(const std::string& identities, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& files, const std::vector<std::string>& copies) {
  TextKey key{"", files};
  if (identities.empty() || (!copies.empty() && copies.size() != files.size())) return key;
  std::string material(kEntryTag);
  AddField(material, identities);
  for (const auto& argument : arguments) AddField(material, argument);
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    AddField(material, value ? value : "-");
  }
  TextHasher hasher;
  hasher.Add(material);
  for (size_t i = 0; i < files.size(); ++i) {
    int copy = copies.empty() ? -1 : NewCopy(copies[i]);
    bool added = (copies.empty() || copy >= 0) && AddFileField(hasher, files[i], copy);
    if (copy >= 0 && close(copy) != 0) added = false;
    if (!added) return key;
  }
  key.name = hasher.Hex();
  return key;
}

KeptAnswer FindKeptText(const pelmora::UserFolder& folder, const TextKey& key,
                        ConvertedText& text) {
  if (!folder.IsOpen() || key.name.empty()) return KeptAnswer::kNone;
  std::string entry, entryName = key.name + ".i";
  const std::string refusalName = key.name + ".n";
  if (folder.ReadFile(refusalName, kNotKeepableTag.size() + key.name.size() + 1, entry) &&
      entry == NotKeepableEntry(key)) {
    utimensat(folder.Descriptor(), refusalName.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
    return KeptAnswer::kNotKeepable;
  }
  if (!folder.ReadFile(entryName, kLargestEntry, entry)) return KeptAnswer::kNone;
  std::string_view view = entry;
  if (view.size() < kEntryTag.size() + 33 || view.substr(0, kEntryTag.size()) != kEntryTag ||
      view.back() != '\n')
    return KeptAnswer::kNone;
  std::string_view body = view.substr(0, view.size() - 33);
  if (TextHash(body) != view.substr(body.size(), 32)) return KeptAnswer::kNone;
  size_t p = kEntryTag.size(), count = 0;
  std::string name;
  if (!ReadField(body, p, name) || name != key.name || !ReadNumber(body, p, '\n', count))
    return KeptAnswer::kNone;
  ConvertedText found;
  for (size_t i = 0; i < count; ++i) {
    if (!ReadField(body, p, name)) return KeptAnswer::kNone;
    found.files.push_back(name);
  }
  if (!ReadField(body, p, found.text) || p != body.size()) return KeptAnswer::kNone;
  text = std::move(found);
  utimensat(folder.Descriptor(), entryName.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);  // used now
  return KeptAnswer::kText;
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
  KeepEntry(folder, key.name + ".i", EntryText(key, text));
}

void KeepNotKeepable(const pelmora::UserFolder& folder, const TextKey& key) {
  if (!folder.IsOpen() || key.name.empty()) return;
  KeepEntry(folder, key.name + ".n", NotKeepableEntry(key));
}

}  // namespace embrith
