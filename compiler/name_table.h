// A hash table from names to small records, for the symbol table's large
// scopes. Keys are views: the texts stay where they are (in the objects the
// scope lists), so entering a name copies nothing. Open addressing in one
// array keeps a lookup to one or two cache lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Keelo {

// A name with its hash, computed once so that a lookup through several
// scopes hashes the name only once.
// Whether two runs of characters of the same length are equal. Names are
// short: a plain loop inlined here beats a call to the library's compare.
inline bool SameChars(const wchar_t* a, const wchar_t* b, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

struct NameKey {
  explicit NameKey(std::wstring_view name) : text(name), hash(Hash(name)) {}
  NameKey(std::wstring_view name, uint32_t hash) : text(name), hash(hash) {}

  static uint32_t Hash(std::wstring_view name);

  std::wstring_view text;
  uint32_t hash;
};

// How a scope's list holds one name.
struct NameListings {
  uint32_t first = 0;     // position of the name's first listing
  uint32_t listings = 0;  // number of listings with that name
};

class NameTable {
 public:
  // The record of a name; null when the name was never entered.
  const NameListings* Find(const NameKey& key) const;
  // The record of a name, entered (zeroed) when it is new. The text must
  // outlive the table or its next Clear.
  NameListings& Enter(const NameKey& key);
  void Clear();

 private:
  struct Slot {
    const wchar_t* text = nullptr;  // null: the slot is free
    uint32_t length = 0;
    uint32_t hash = 0;
    NameListings value;
  };

  // The slot holding the name, else the free slot where it would go.
  size_t Probe(std::wstring_view name, uint32_t hash) const;
  void Grow();

  std::vector<Slot> slots_;  // a power of two in size, at most half used
  size_t used_ = 0;
};

}  // namespace Keelo
