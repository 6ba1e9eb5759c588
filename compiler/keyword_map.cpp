#include "compiler/keyword_map.h"

#include "compiler/token.h"

namespace Keelo {

KeywordMap::Elem::Elem(const wchar_t* k, int v, Elem* n) : key(WideCopy(k)), value(v), next(n) {}

KeywordMap::Elem::~Elem() { WideRelease(key); }

KeywordMap::KeywordMap() {
  for (Elem*& bucket : buckets_) bucket = nullptr;
}

KeywordMap::~KeywordMap() {
  for (Elem* elem : buckets_) {
    while (elem) {
      Elem* next = elem->next;
      delete elem;
      elem = next;
    }
  }
}

uint32_t KeywordMap::Hash(const wchar_t* key) {
  uint32_t h = 0;
  for (const wchar_t* p = key; *p; ++p) h = (h * 7u) ^ static_cast<uint32_t>(*p);
  // Negating a negative 32-bit value is its two's complement; INT32_MIN stays.
  if (h & 0x80000000u) h = 0u - h;
  return h;
}

void KeywordMap::set(const wchar_t* key, int value) {
  Elem*& bucket = buckets_[Hash(key) % kBuckets];
  bucket = new Elem(key, value, bucket);
}

int KeywordMap::get(const wchar_t* key, int def) const {
  for (Elem* e = buckets_[Hash(key) % kBuckets]; e; e = e->next)
    if (WideEqual(e->key, key)) return e->value;
  return def;
}

}  // namespace Keelo
