// A reader of ctags tags files: the lookups the editor's hints and completion
// need (exact name, prefix ignoring case, every entry) and an entry's fields.
//
// Lines are "name TAB file TAB address" followed, after ";\"", by TAB-separated
// extension fields "key:value" (a field without a colon is the kind). Lines
// that begin with "!_" are the file's own information and hold no entry.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace obrenta {

struct TagEntry {
  std::string name;
  std::string file;
  std::string address;
  std::vector<std::pair<std::string, std::string>> fields;

  // The value of an extension field ("kind" also for a field without a key).
  std::optional<std::string> Field(std::string_view key) const;
};

class CTagsFile {
 public:
  // Reads the whole file; false when it cannot be opened.
  bool Open(const std::string& path);
  void Parse(std::string_view text);

  // Entries whose name equals name exactly (case observed), in file order.
  std::vector<const TagEntry*> FindExact(std::string_view name) const;
  // Entries whose name begins with prefix, compared without regard to case.
  std::vector<const TagEntry*> FindPrefixNoCase(std::string_view prefix) const;
  const std::vector<TagEntry>& Entries() const { return m_entries; }

 private:
  std::vector<TagEntry> m_entries;
};

// Parses one entry line; none for a line that holds no entry.
std::optional<TagEntry> ParseTagLine(std::string_view line);

// Order of two names without regard to case: both upper-cased, then compared
// byte-wise; negative, 0 or positive.
int CompareNoCase(std::string_view a, std::string_view b);
// Sorts names with CompareNoCase; names equal that way keep their order.
void SortNoCase(std::vector<std::string>& names);

// The hint of a name: the first entry of that exact name with a "signature"
// field gives name and signature; empty when there is none.
std::string TagHint(const CTagsFile& tags, std::string_view name);
// The completion list: names of the entries that begin with prefix (ignoring
// case; every entry for an empty prefix), sorted with CompareNoCase, each name
// once, separated by "\n".
std::string TagCompletions(const CTagsFile& tags, std::string_view prefix);

}  // namespace obrenta
