/*
 * Folds bytes one at a time into a 128-bit state, so pieces added in turn hash like their
 * concatenation.
 */
#include "preprocessor/text_hash.h"

namespace embrith {

void TextHasher::Add(std::string_view piece) {
  using u128 = unsigned __int128;
  const u128 prime = (u128{1} << 88) | 0x13B;
  // Unsigned, since a negative char would sign-extend into the upper bits.
  for (unsigned char c : piece) {
    hash_ ^= c;
    hash_ *= prime;
  }
}

std::string TextHasher::Hex() const {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex(32, '0');
  unsigned __int128 hash = hash_;
  for (int i = 31; i >= 0; --i, hash >>= 4) hex[i] = kDigits[static_cast<unsigned>(hash & 15)];
  return hex;
}

std::string TextHash(std::string_view text) {
  TextHasher hasher;
  hasher.Add(text);
  return hasher.Hex();
}

}  // namespace embrith
