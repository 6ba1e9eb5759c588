/*
 * Stores wide-text keys with integer values in hashed, singly linked buckets, and keeps a small
 * index that lets lookups reject most non-keys early. Each insertion updates the length bounds and
 * the first-character bits that the header's inline check reads before it calls the bucket search
 * here.
 */
#include "compiler/keyword_map.h"

#include <algorithm>

#include "compiler/bucket_lists.h"
#include "compiler/token.h"

namespace Keelo {

KeywordMap::Elem::Elem(const wchar_t* k, int v, Elem* n)
    : key(WideCopy(k)), length(WideLength(k)), value(v), next(n) {}

KeywordMap::Elem::~Elem() { WideRelease(key); }

KeywordMap::KeywordMap() = default;

KeywordMap::~KeywordMap() { DeleteBucketLists(buckets_); }

namespace {

// Compares the few characters of a keyword in place: cheaper than a library
// call for texts this short.
bool SameCharacters(const wchar_t* a, const wchar_t* b, int length) {
  for (int i = 0; i < length; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

uint32_t KeywordMap::Hash(const wchar_t* key) { return Hash(key, WideLength(key)); }

uint32_t KeywordMap::Hash(const wchar_t* key, int length) {
  uint32_t h = 0;
  // For "if": 105, then (105 * 7) ^ 102 = 697, which lands in bucket 697 % 128 = 57.
  for (int i = 0; i < length; ++i) h = (h * 7u) ^ static_cast<uint32_t>(key[i]);
  // Negating a negative 32-bit value is its two's complement; INT32_MIN stays.
  if (h & 0x80000000u) h = 0u - h;
  return h;
}

void KeywordMap::set(const wchar_t* key, int value) {
  Elem*& bucket = buckets_[Hash(key) % kBuckets];
  // A repeated key hides its older element, since lookups stop at the first match.
  bucket = new Elem(key, value, bucket);
  // True only before the first key, while the bounds are still 0 and -1.
  if (maxLength_ < minLength_) {
    minLength_ = maxLength_ = bucket->length;
  } else {
    minLength_ = std::min(minLength_, bucket->length);
    maxLength_ = std::max(maxLength_, bucket->length);
  }
  // These conditions must mirror MayBeKey, or stored keys would be rejected unsearched; "if" sets
  // bit 2 under 'i'.
  if (bucket->length > 0 && bucket->length < kIndexedLengths && static_cast<uint32_t>(key[0]) < 128)
    lengthsByFirst_[key[0]] |= uint32_t{1} << bucket->length;
}

int KeywordMap::get(const wchar_t* key, int def) const {
  return key ? get(key, WideLength(key), def) : def;
}

int KeywordMap::FindInBuckets(const wchar_t* key, int length, int def) const {
  for (Elem* e = buckets_[Hash(key, length) % kBuckets]; e; e = e->next)
    if (e->length == length && SameCharacters(e->key, key, length)) return e->value;
  return def;
}

}  // namespace Keelo
