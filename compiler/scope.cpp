#include "compiler/scope.h"

#include <algorithm>
#include <cwchar>

namespace Keelo {

namespace {

// Lists up to this long are searched directly: building an index for every
// small block or member list would cost more than it saves.
constexpr size_t kIndexedLength = 16;

// Name equality with the first characters compared inline: most names in a
// block differ in length or in their first character.
bool SameName(const std::wstring& a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  if (b.size() <= 1) return b.empty() || a[0] == b[0];
  return a[0] == b[0] && std::wmemcmp(a.data() + 1, b.data() + 1, b.size() - 1) == 0;
}

}  // namespace

bool Scope::SyncIndex() const {
  if (objects.size() <= kIndexedLength) {
    if (index_.covered != 0) index_ = NameIndex();
    return false;
  }
  // Entries appended since the last lookup are added; any other change
  // (removals, a replaced list) shows in the length, the storage or the
  // entry that was last, and the index is built afresh. A list that grew
  // into new storage is indexed afresh too, which costs no more than the
  // growth itself.
  bool appendedOnly = index_.covered <= objects.size() && objects.data() == index_.storage &&
                      objects[index_.covered - 1].get() == index_.lastCovered;
  if (!appendedOnly) index_ = NameIndex();
  for (size_t i = index_.covered; i < objects.size(); ++i) {
    NameListings& entry = index_.byName.Enter(objects[i]->name);
    if (entry.listings++ == 0) entry.first = static_cast<uint32_t>(i);
  }
  index_.covered = objects.size();
  index_.storage = objects.data();
  index_.lastCovered = objects.back().get();
  return true;
}

const NameListings* Scope::Listings(std::wstring_view name) const {
  return index_.byName.Find(name);
}

StrongRef<Object> Scope::FindByName(std::wstring_view name) const {
  if (SyncIndex()) {
    const NameListings* listings = Listings(name);
    return listings ? objects[listings->first] : StrongRef<Object>();
  }
  for (const StrongRef<Object>& object : objects)
    if (SameName(object->name, name)) return object;
  return StrongRef<Object>();
}

bool Scope::Lists(const StrongRef<Object>& object) const {
  if (SyncIndex() && object) {
    // Only a name listed more than once needs the walk.
    const NameListings* listings = Listings(object->name);
    if (!listings) return false;
    if (objects[listings->first] == object) return true;
    if (listings->listings == 1) return false;
  }
  return std::find(objects.begin(), objects.end(), object) != objects.end();
}

void Scope::RemoveRepeats(const StrongRef<Object>& object) {
  if (SyncIndex() && object) {
    const NameListings* listings = Listings(object->name);
    if (!listings || listings->listings == 1) return;
  }
  auto first = std::find(objects.begin(), objects.end(), object);
  if (first == objects.end()) return;
  objects.erase(std::remove(first + 1, objects.end(), object), objects.end());
  ReindexNames();
}

void Scope::ReindexNames() const { index_ = NameIndex(); }

}  // namespace Keelo
