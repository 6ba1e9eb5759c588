// The scanner's keyword table: wide texts to token kinds in 128 hashed buckets.
#pragma once

#include <cstdint>

namespace Keelo {

class KeywordMap {
 public:
  struct Elem {
    Elem(const wchar_t* key, int value, Elem* next);
    virtual ~Elem();
    wchar_t* key;  // own copy
    int length;    // characters of key
    int value;
    Elem* next;
  };

  KeywordMap();
  virtual ~KeywordMap();
  KeywordMap(const KeywordMap&) = delete;
  KeywordMap& operator=(const KeywordMap&) = delete;

  // Puts a new element in front of its bucket's list.
  void set(const wchar_t* key, int value);
  // The value of the first element whose key equals the text, else `def`.
  int get(const wchar_t* key, int def) const;
  // The same for the first `length` characters of `key`, which need no
  // terminator: the scanner looks up its token text where it builds it.
  int get(const wchar_t* key, int length, int def) const {
    return MayBeKey(key, length) ? FindInBuckets(key, length, def) : def;
  }

  // h = (h * 7) XOR c over the characters in 32-bit two's complement, made
  // non-negative at the end. Computed in unsigned arithmetic, so the most
  // negative value (whose negation does not fit) cannot overflow.
  static uint32_t Hash(const wchar_t* key);
  static uint32_t Hash(const wchar_t* key, int length);

  static constexpr int kBuckets = 128;

 private:
  Elem* buckets_[kBuckets] = {};
  // Lengths of the shortest and the longest key: a text outside them is no key.
  int minLength_ = 0;
  int maxLength_ = -1;
  // For each first character below 128, one bit for each key length (up to
  // 31) that a key starting with it has: most texts that are no key are told
  // by one look, without hashing them.
  static constexpr int kIndexedLengths = 32;
  uint32_t lengthsByFirst_[128] = {};
  // False only where no key can equal the text: texts beyond the indexed
  // lengths or starting with other characters are left to the buckets.
  bool MayBeKey(const wchar_t* key, int length) const {
    if (length < minLength_ || length > maxLength_) return false;
    if (length == 0 || length >= kIndexedLengths || static_cast<uint32_t>(key[0]) >= 128)
      return true;
    return (lengthsByFirst_[key[0]] >> length) & 1;
  }
  int FindInBuckets(const wchar_t* key, int length, int def) const;
};

}  // namespace Keelo
