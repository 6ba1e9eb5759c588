/*
 * Finds and enters names by linear probing from the hash's low bits. Find and Enter share Probe,
 * which needs a non-empty array with a free slot to end a failed search; Enter grows the array
 * before probing to guarantee both.
 */
#include "compiler/name_table.h"

namespace Keelo {

// FNV-1a over the characters: short identifiers hash in a few steps.
uint32_t NameKey::Hash(std::wstring_view name) {
  uint32_t h = 2166136261u;
  for (wchar_t c : name) h = (h ^ static_cast<uint32_t>(c)) * 16777619u;
  return h;
}

size_t NameTable::Probe(std::wstring_view name, uint32_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (!slot.text) return i;
    if (slot.hash == hash && slot.length == name.size() &&
        SameChars(slot.text, name.data(), name.size()))
      return i;
  }
}

const NameListings* NameTable::Find(const NameKey& key) const {
  if (slots_.empty()) return nullptr;
  const Slot& slot = slots_[Probe(key.text, key.hash)];
  return slot.text ? &slot.value : nullptr;
}

NameListings& NameTable::Enter(const NameKey& key) {
  // The new name is counted beforehand: 32 names fit 64 slots, and the 33rd gives 66 > 64 and
  // doubles them.
  if ((used_ + 1) * 2 > slots_.size()) Grow();
  Slot& slot = slots_[Probe(key.text, key.hash)];
  if (!slot.text) {
    slot.text = key.text.data();
    slot.length = static_cast<uint32_t>(key.text.size());
    slot.hash = key.hash;
    ++used_;
  }
  return slot.value;
}

void NameTable::Grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.resize(old.empty() ? 64 : old.size() * 2);
  // The wider mask can move a name, so each is probed again with its stored hash. References from
  // Enter become invalid.
  for (const Slot& slot : old)
    if (slot.text) slots_[Probe(std::wstring_view(slot.text, slot.length), slot.hash)] = slot;
}

void NameTable::Clear() {
  slots_.clear();
  used_ = 0;
}

}  // namespace Keelo
