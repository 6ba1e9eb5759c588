// A 128-bit hash of a text (FNV-1a), as 32 hexadecimal digits: names cache
// entries and checks that an entry was read whole.
#pragma once

#include <string>
#include <string_view>

namespace embrith {

// The hash of a text given in pieces, one after the other.
class TextHasher {
 public:
  void Add(std::string_view piece);
  std::string Hex() const;

 private:
  unsigned __int128 hash_ =
      (static_cast<unsigned __int128>(0x6c62272e07bb0142ULL) << 64) | 0x62b821756295c58dULL;
};

std::string TextHash(std::string_view text);

}  // namespace embrith
