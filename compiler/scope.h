// A scope: the objects declared in one block, function, member list or file,
// and the data offsets handed out in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/block_pool.h"
#include "compiler/name_table.h"
#include "compiler/object.h"
#include "compiler/safeptr.h"

namespace Keelo {

struct Scope {
  std::wstring name;
  // In declaration order; an object may be listed more than once, and in
  // more than one scope. Code may append to the list or replace it between
  // lookups: the name index notices by the list's length, storage and last
  // entry. An edit that keeps all three (an entry overwritten in place,
  // removals and appends in one go) must be followed by ReindexNames(), and
  // an object's name must not change while it is listed.
  std::vector<StrongRef<Object>> objects;
  int highWater = 0;  // largest data size reached here and in closed inner scopes
  int dataSize = 0;   // next free data offset
  int paramSize = 0;  // next free parameter offset
  bool returned = false;
  StrongRef<Scope> parent;

  Scope() = default;
  explicit Scope(std::wstring name) : name(std::move(name)) {}

  // The first listing of that name, or null. The pointer stays good until
  // the list changes.
  const StrongRef<Object>* Lookup(const NameKey& key) const {
    SyncIndex();
    return index_.tabled ? LookupInTable(key) : LookupInShortList(key);
  }

  // Whether the list holds this very object.
  bool Lists(const StrongRef<Object>& object) const;

  // Appends a listing. A list starts with room for a few objects, so that a
  // block's first declarations do not grow it one by one. The key, when
  // given, is the object's name with its hash, which the index then reuses.
  void Append(const StrongRef<Object>& object);
  void Append(StrongRef<Object>&& object);
  void Append(const StrongRef<Object>& object, const NameKey& key);

  // Drops every listing of the object after its first one.
  void RemoveRepeats(const StrongRef<Object>& object);

  // Forgets the name index; the next lookup builds it afresh.
  void ReindexNames() const;

  KEELO_POOLED_RECORD(Scope)

 private:
  // Lists up to this long are searched in order by the hashes of their
  // names; longer ones ("$public", "$strings", a big file's "$globals") by a
  // hash table, so that a lookup does not walk thousands of objects.
  static constexpr size_t kShortList = 16;

  // Beside the ordered list: the hashes of the names of a short list, in
  // list order, or for a long list each name's first listing and how many
  // listings carry that name. A lookup reads the objects only on a match.
  struct NameIndex {
    size_t covered = 0;                          // leading entries of the list indexed
    const StrongRef<Object>* storage = nullptr;  // the list's storage then
    const Object* lastCovered = nullptr;         // the entry at covered - 1 then
    bool tabled = false;                         // byName covers the list
    uint32_t shortHashes[kShortList];            // entries [0, min(covered, kShortList))
    // Keys view the names of the objects at their first listings, which the
    // list keeps alive. Used once the list has grown past kShortList.
    NameTable byName;

    void Reset();
  };

  // Whether the index still describes the whole list.
  bool IndexCurrent() const {
    const size_t n = objects.size();
    return index_.covered == n && (n == 0 || (objects.data() == index_.storage &&
                                              objects[n - 1].get() == index_.lastCovered));
  }
  // Brings the index up to date with the list.
  void SyncIndex() const {
    if (!IndexCurrent()) UpdateIndex();
  }
  void UpdateIndex() const;
  // Adds the listing at `position`, the first one not yet indexed.
  void IndexListing(size_t position, uint32_t hash) const;
  void AppendListing(StrongRef<Object> object, const NameKey* key);
  const StrongRef<Object>* LookupInTable(const NameKey& key) const;
  // Only a listing whose hash matches is read.
  const StrongRef<Object>* LookupInShortList(const NameKey& key) const {
    const size_t n = objects.size();
    for (size_t i = 0; i < n; ++i)
      if (index_.shortHashes[i] == key.hash && NamedAt(i, key.text)) return &objects[i];
    return nullptr;
  }
  bool NamedAt(size_t position, std::wstring_view name) const;
  void EnterListing(size_t position, uint32_t hash) const;
  const NameListings* Listings(std::wstring_view name) const;

  mutable NameIndex index_;
};

using ScopeRef = StrongRef<Scope>;

}  // namespace Keelo
