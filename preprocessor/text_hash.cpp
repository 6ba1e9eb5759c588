#include "preprocessor/text_hash.h"

namespace embrith {

std::string TextHash(std::string_view text) {
  using u128 = unsigned __int128;
  const u128 prime = (u128{1} << 88) | 0x13B;
  u128 hash = (u128{0x6c62272e07bb0142ULL} << 64) | 0x62b821756295c58dULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= prime;
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string hex(32, '0');
  for (int i = 31; i >= 0; --i, hash >>= 4) hex[i] = kDigits[static_cast<unsigned>(hash & 15)];
  return hex;
}

}  // namespace embrith
