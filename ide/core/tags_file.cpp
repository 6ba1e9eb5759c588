/*
 * Parses the text of a tags file into entries held in file order and answers hint and completion
 * requests from them. Open reads the text and passes it to Parse, which runs ParseTagLine on each
 * line and keeps what it accepts. The lookups scan the entries from first to last and return
 * pointers, which TagHint and TagCompletions turn into plain text. The project's methods load its
 * tags file anew for each request, so a changed file is seen without any refresh.
 */
#include "ide/core/tags_file.h"

#include <algorithm>
#include <set>

#include "ide/core/project.h"
#include "ide/core/text_util.h"
#include "platform/user_files.h"

namespace obrenta {

namespace {

// Field values escape a backslash, a tab, CR and LF with a backslash.
std::string UnescapeFieldValue(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (c == '\\' && i + 1 < value.size()) {
      char next = value[++i];
      switch (next) {
        case 't': c = '\t'; break;
        case 'r': c = '\r'; break;
        case 'n': c = '\n'; break;
        case '\\': c = '\\'; break;
        default:
          // An unknown escape keeps its backslash: \q comes out as both characters.
          out += '\\';
          c = next;
          break;
      }
    }
    out += c;
  }
  return out;
}

std::vector<std::string_view> SplitTabs(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t tab = text.find('\t');
    parts.push_back(text.substr(0, tab));
    if (tab == std::string_view::npos) return parts;
    text.remove_prefix(tab + 1);
  }
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::optional<std::string> TagEntry::Field(std::string_view key) const {
  for (const auto& field : fields)
    if (field.first == key) return field.second;
  return std::nullopt;
}

std::optional<TagEntry> ParseTagLine(std::string_view line) {
  if (line.empty() || line.starts_with("!_")) return std::nullopt;
  size_t tab1 = line.find('\t');
  if (tab1 == std::string_view::npos || tab1 == 0) return std::nullopt;
  size_t tab2 = line.find('\t', tab1 + 1);
  if (tab2 == std::string_view::npos) return std::nullopt;
  TagEntry entry;
  entry.name = line.substr(0, tab1);
  entry.file = line.substr(tab1 + 1, tab2 - tab1 - 1);
  std::string_view rest = line.substr(tab2 + 1);
  // The address (a line number or a search pattern) ends where ";"<TAB> starts the fields.
  size_t fieldsStart = rest.find(";\"\t");
  // Without fields the position is npos and substr takes the whole rest. When the rest is 12;" and
  // then, after tabs, f and signature:(int), the address is 12 and the fields become kind=f and
  // signature=(int).
  entry.address = rest.substr(0, fieldsStart);
  if (fieldsStart == std::string_view::npos) return entry;
  for (std::string_view field : SplitTabs(rest.substr(fieldsStart + 3))) {
    if (field.empty()) continue;
    // The first colon divides key from value, so class:A::B gives the value A::B.
    size_t colon = field.find(':');
    if (colon == std::string_view::npos)
      entry.fields.emplace_back("kind", std::string(field));
    else
      entry.fields.emplace_back(std::string(field.substr(0, colon)),
                                UnescapeFieldValue(field.substr(colon + 1)));
  }
  return entry;
}

bool CTagsFile::Open(const std::string& path) {
  std::string text;
  bool ok = pelmora::ReadFileWhole(path, text);
  // Parse runs even after a failed read, so entries of an earlier file do not linger.
  Parse(text);
  return ok;
}

void CTagsFile::Parse(std::string_view text) {
  m_entries.clear();
  for (std::string_view line : SplitLines(text))
    if (auto entry = ParseTagLine(line)) m_entries.push_back(std::move(*entry));
}

// The pointers lead into m_entries and are invalid after the next Open or Parse, or once the
// object is gone.
std::vector<const TagEntry*> CTagsFile::FindExact(std::string_view name) const {
  std::vector<const TagEntry*> found;
  for (const auto& entry : m_entries)
    if (entry.name == name) found.push_back(&entry);
  return found;
}

std::vector<const TagEntry*> CTagsFile::FindPrefixNoCase(std::string_view prefix) const {
  std::vector<const TagEntry*> found;
  for (const auto& entry : m_entries)
    if (StartsWithNoCase(entry.name, prefix)) found.push_back(&entry);
  return found;
}

int CompareNoCase(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // char may be signed; compared as unsigned, bytes from 0x80 up sort after ASCII.
    auto ca = static_cast<unsigned char>(AsciiUpper(a[i]));
    auto cb = static_cast<unsigned char>(AsciiUpper(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // The names agree up to the shorter length, and the shorter one comes first: foo precedes
  // FooBar.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void SortNoCase(std::vector<std::string>& names) {
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return CompareNoCase(a, b) < 0;
  });
}

std::string TagHint(const CTagsFile& tags, std::string_view name) {
  for (const TagEntry* entry : tags.FindExact(name))
    if (auto signature = entry->Field("signature"))
      return std::string(TrimRight(entry->name + *signature));
  return {};
}

std::string TagCompletions(const CTagsFile& tags, std::string_view prefix) {
  std::vector<std::string> names;
  if (prefix.empty())
    for (const auto& entry : tags.Entries()) names.push_back(entry.name);
  else
    for (const TagEntry* entry : tags.FindPrefixNoCase(prefix)) names.push_back(entry->name);
  SortNoCase(names);
  std::string list;
  // Names that differ in case alone compare equal and keep file order, so Foo, foo, Foo stays that
  // way after sorting. The set catches the second Foo, which a comparison with the neighbour would
  // miss; the list is Foo, foo.
  std::set<std::string> listed;
  for (const auto& name : names)
    if (listed.insert(name).second) list += name + "\n";
  return std::string(TrimRight(list));
}

// ---- The project's tags file ----------------------------------------------

bool CPelmoraProject::HasTagsFile() const { return PathExists(ProjectFilePath(".tags")); }

std::string CPelmoraProject::GetTagHint(const std::string& name) const {
  CTagsFile tags;
  return tags.Open(ProjectFilePath(".tags")) ? TagHint(tags, name) : std::string();
}

std::string CPelmoraProject::GetTagCompletions(const std::string& prefix) const {
  CTagsFile tags;
  return tags.Open(ProjectFilePath(".tags")) ? TagCompletions(tags, prefix) : std::string();
}

}  // namespace obrenta
