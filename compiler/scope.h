// A scope: the objects declared in one block, function, member list or file,
// and the data offsets handed out in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

  // The first listed object of that name; null when there is none.
  StrongRef<Object> FindByName(std::wstring_view name) const;

  // Whether the list holds this very object.
  bool Lists(const StrongRef<Object>& object) const;

  // Drops every listing of the object after its first one.
  void RemoveRepeats(const StrongRef<Object>& object);

  // Forgets the name index; the next lookup builds it afresh.
  void ReindexNames() const;

 private:
  // Beside the ordered list, for the large scopes ("$public", "$strings", a
  // big file's "$globals"): each name's first listing and how many listings
  // carry that name, so that a lookup does not walk thousands of objects.
  // Small lists are searched directly and have no index.
  struct NameIndex {
    // Keys view the names of the objects at their first listings, which the
    // list keeps alive.
    NameTable byName;
    size_t covered = 0;                         // leading entries of the list indexed
    const StrongRef<Object>* storage = nullptr;  // the list's storage then
    const Object* lastCovered = nullptr;        // the entry at covered - 1 then
  };

  // Brings the index up to date with the list; false when the list is small
  // enough to be searched directly.
  bool SyncIndex() const;
  const NameListings* Listings(std::wstring_view name) const;

  mutable NameIndex index_;
};

using ScopeRef = StrongRef<Scope>;

}  // namespace Keelo
