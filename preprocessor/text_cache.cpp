/*
 * Stores preprocessed texts, and refusals to keep one, as entries in a user folder. MakeTextKey
 * hashes what a text depends on into a name; FindKeptText looks that name up, and KeepText or
 * KeepNotKeepable writes under it, with the suffix .i for a text and .n for a refusal. A key with
 * an empty name finds and stores nothing. A text entry carries its own hash, and one that fails a
 * check counts as absent.
 */
#include "preprocessor/text_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/regular_file.h"
#include "platform/user_files.h"
#include "preprocessor/cache_bound.h"
#include "preprocessor/text_hash.h"

namespace embrith {

namespace {

// Also the first bytes hashed into a key, so a changed tag renames the entries as well as failing
// old ones on reading.
constexpr std::string_view kEntryTag = "embrith text 1\n";

// An entry that says that the key's text may not be kept: this tag, the key.
constexpr std::string_view kNotKeepableTag = "embrith not keepable 1\n";

// A kept text larger than this is not worth the room it takes in the
// folder; a larger key file is not read into memory for a key.
constexpr size_t kLargestEntry = size_t{8} << 20;

// The length prefix keeps neighbouring fields apart: "ab", "c" gives 2:ab and 1:c, while "a", "bc"
// gives 1:a and 2:bc.
void AddField(std::string& material, std::string_view field) {
  material += std::to_string(field.size());
  material += ':';
  material += field;
  material += '\n';
}

// Reads "<decimal>" up to the separator at `p`; false on anything else.
bool ReadNumber(std::string_view entry, size_t& p, char separator, size_t& number) {
  size_t end = entry.find(separator, p);
  // Twelve digits at most, so the number built below cannot overflow a 64-bit size_t.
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
  // ReadNumber leaves p no further than the entry's end, so the subtraction cannot wrap.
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
  // The hash covers the tag and the fields so far, and adds 33 bytes: 32 digits and a newline.
  entry += TextHash(entry) + "\n";
  return entry;
}

// Writes an entry and counts it against the folder's bound.
void KeepEntry(const pelmora::UserFolder& folder, const std::string& name,
               const std::string& entry) {
  if (entry.size() <= kLargestEntry && folder.ReplaceFile(name, entry))
    NoteKept(folder, entry.size());
}

std::string NotKeepableEntry(const TextKey& key) {
  return std::string(kNotKeepableTag) + key.name + "\n";
}

}  // namespace

TextKey MakeTextKey(const std::string& identities, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& files) {
  TextKey key{"", files, {}};
  if (identities.empty()) return key;
  std::string material(kEntryTag);
  AddField(material, identities);
  for (const auto& argument : arguments) AddField(material, argument);
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    // An unset variable gives the field 1:- and an empty one 0:, so the two make different keys.
    AddField(material, value ? value : "-");
  }
  TextHasher hasher;
  hasher.Add(material);
  for (const auto& file : files) {
    std::string bytes, field;
    // One unreadable file voids the key, so a key with a name has one contents element per file,
    // in the same order.
    if (!pelmora::ReadRegularFile(file, kLargestEntry, bytes)) return {"", files, {}};
    AddField(field, file);
    hasher.Add(field);
    hasher.Add(std::to_string(bytes.size()) + ":");
    hasher.Add(bytes);
    hasher.Add("\n");
    key.contents.push_back(std::move(bytes));
  }
  key.name = hasher.Hex();
  return key;
}

KeptAnswer FindKeptText(const pelmora::UserFolder& folder, const TextKey& key,
                        ConvertedText& text) {
  if (!folder.IsOpen() || key.name.empty()) return KeptAnswer::kNone;
  std::string entry, entryName = key.name + ".i";
  const std::string refusalName = key.name + ".n";
  // The refusal is looked up first, so it wins over a text kept under the same key.
  if (folder.ReadFile(refusalName, kNotKeepableTag.size() + key.name.size() + 1, entry) &&
      entry == NotKeepableEntry(key)) {
    utimensat(folder.Descriptor(), refusalName.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
    return KeptAnswer::kNotKeepable;
  }
  if (!folder.ReadFile(entryName, kLargestEntry, entry)) return KeptAnswer::kNone;
  std::string_view view = entry;
  // The size test makes room for the 33 bytes of hash and newline, so the subtraction below cannot
  // wrap.
  if (view.size() < kEntryTag.size() + 33 || view.substr(0, kEntryTag.size()) != kEntryTag ||
      view.back() != '\n')
    return KeptAnswer::kNone;
  std::string_view body = view.substr(0, view.size() - 33);
  if (TextHash(body) != view.substr(body.size(), 32)) return KeptAnswer::kNone;
  size_t p = kEntryTag.size(), count = 0;
  std::string name;
  if (!ReadField(body, p, name) || name != key.name || !ReadNumber(body, p, '\n', count))
    return KeptAnswer::kNone;
  // Filled apart from the caller's text, which stays untouched unless the entire entry parses.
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

// A text that lists no files passes; a key file a.h covers both a.h and ./a.h.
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
