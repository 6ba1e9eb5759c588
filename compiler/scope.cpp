#include "compiler/scope.h"

#include <algorithm>

namespace Keelo {

namespace {

// Room a list gets at its first listing.
constexpr size_t kFirstRoom = 4;

}  // namespace

void Scope::NameIndex::Reset() {
  byName.Clear();
  tabled = false;
  covered = 0;
  storage = nullptr;
  lastCovered = nullptr;
}

void Scope::EnterListing(size_t position, uint32_t hash) const {
  NameListings& entry = index_.byName.Enter(NameKey(objects[position]->name, hash));
  if (entry.listings++ == 0) entry.first = static_cast<uint32_t>(position);
}

// Entries appended since the last lookup are added; any other change
// (removals, a replaced list) shows in the length, the storage or the entry
// that was last, and the index is built afresh. A list that grew into new
// storage other than through Append is indexed afresh too, which costs no
// more than the growth itself.
void Scope::UpdateIndex() const {
  const size_t n = objects.size();
  bool appendedOnly = index_.covered > 0 && index_.covered < n &&
                      objects.data() == index_.storage &&
                      objects[index_.covered - 1].get() == index_.lastCovered;
  if (!appendedOnly) index_.Reset();
  for (size_t i = index_.covered; i < n; ++i) IndexListing(i, NameKey::Hash(objects[i]->name));
}

void Scope::IndexListing(size_t position, uint32_t hash) const {
  NameIndex& index = index_;
  if (position < kShortList) {
    index.shortHashes[position] = hash;
  } else if (!index.tabled) {
    // The list outgrows the short form: the table takes over what is indexed.
    for (size_t i = 0; i < position; ++i) EnterListing(i, index.shortHashes[i]);
    index.tabled = true;
  }
  if (index.tabled) EnterListing(position, hash);
  index.covered = position + 1;
  index.storage = objects.data();
  index.lastCovered = objects[position].get();
}

const NameListings* Scope::Listings(std::wstring_view name) const {
  return index_.byName.Find(NameKey(name));
}

const StrongRef<Object>* Scope::LookupInTable(const NameKey& key) const {
  const NameListings* listings = index_.byName.Find(key);
  return listings ? &objects[listings->first] : nullptr;
}

bool Scope::NamedAt(size_t position, std::wstring_view name) const {
  const std::wstring& listed = objects[position]->name;
  return listed.size() == name.size() && SameChars(listed.data(), name.data(), name.size());
}

bool Scope::Lists(const StrongRef<Object>& object) const {
  SyncIndex();
  if (index_.tabled && object) {
    // Only a name listed more than once needs the walk.
    const NameListings* listings = Listings(object->name);
    if (!listings) return false;
    if (objects[listings->first] == object) return true;
    if (listings->listings == 1) return false;
  }
  return std::find(objects.begin(), objects.end(), object) != objects.end();
}

void Scope::Append(const StrongRef<Object>& object) { AppendListing(object, nullptr); }

void Scope::Append(StrongRef<Object>&& object) { AppendListing(std::move(object), nullptr); }

void Scope::Append(const StrongRef<Object>& object, const NameKey& key) {
  AppendListing(object, &key);
}

// An index that described the list takes the new listing at once: moving to
// larger storage changes nothing for it, as it holds positions and names.
// The listing is the caller's own pointer, taken by value: a pointer given
// from this very list stays good while the list grows.
void Scope::AppendListing(StrongRef<Object> object, const NameKey* key) {
  if (objects.capacity() == 0) objects.reserve(kFirstRoom);
  bool current = IndexCurrent();
  objects.push_back(std::move(object));
  if (current)
    IndexListing(objects.size() - 1, key ? key->hash : NameKey::Hash(objects.back()->name));
}

void Scope::RemoveRepeats(const StrongRef<Object>& object) {
  SyncIndex();
  if (index_.tabled && object) {
    const NameListings* listings = Listings(object->name);
    if (!listings || listings->listings == 1) return;
  }
  auto first = std::find(objects.begin(), objects.end(), object);
  if (first == objects.end()) return;
  auto kept = std::remove(first + 1, objects.end(), object);
  if (kept == objects.end()) return;
  objects.erase(kept, objects.end());
  ReindexNames();
}

void Scope::ReindexNames() const { index_.Reset(); }

}  // namespace Keelo
