#include "compiler/name_table.h"

#include <cwchar>

namespace Keelo {

// FNV-1a over the characters: short identifiers hash in a few steps.
uint32_t NameTable::Hash(std::wstring_view name) {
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
        std::wmemcmp(slot.text, name.data(), name.size()) == 0)
      return i;
  }
}

const NameListings* NameTable::Find(std::wstring_view name) const {
  if (slots_.empty()) return nullptr;
  const Slot& slot = slots_[Probe(name, Hash(name))];
  return slot.text ? &slot.value : nullptr;
}

NameListings& NameTable::Enter(std::wstring_view name) {
  if ((used_ + 1) * 2 > slots_.size()) Grow();
  uint32_t hash = Hash(name);
  Slot& slot = slots_[Probe(name, hash)];
  if (!slot.text) {
    slot.text = name.data();
    slot.length = static_cast<uint32_t>(name.size());
    slot.hash = hash;
    ++used_;
  }
  return slot.value;
}

void NameTable::Grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.resize(old.empty() ? 64 : old.size() * 2);
  for (const Slot& slot : old)
    if (slot.text) slots_[Probe(std::wstring_view(slot.text, slot.length), slot.hash)] = slot;
}

void NameTable::Clear() {
  slots_.clear();
  used_ = 0;
}

}  // namespace Keelo
