/*
 * Moves blocks as whole memcpy or memset runs, going round from 0xFFFF to 0 as often as the length
 * asks; a length of 0 touches nothing.
 */
#include "simulator/data_memory.h"

#include <algorithm>

namespace drovin::mem {

// Each transfer is cut into runs that end at the top of memory.
void Read(const uint8_t* m, uint16_t a, void* bytes, std::size_t n) {
  auto* out = static_cast<uint8_t*>(bytes);
  while (n > 0) {
    // With a = 0xFFFE and n = 5 the runs are 2 bytes, then 3 from address 0.
    const std::size_t run = std::min(n, kSize - a);
    std::memcpy(out, m + a, run);
    out += run, n -= run, a = static_cast<uint16_t>(a + run);
  }
}

void Write(uint8_t* m, uint16_t a, const void* bytes, std::size_t n) {
  const auto* in = static_cast<const uint8_t*>(bytes);
  while (n > 0) {
    // Past kSize bytes, later input overwrites what the first run stored.
    const std::size_t run = std::min(n, kSize - a);
    std::memcpy(m + a, in, run);
    in += run, n -= run, a = static_cast<uint16_t>(a + run);
  }
}

void Fill(uint8_t* m, uint16_t a, uint8_t value, std::size_t n) {
  while (n > 0) {
    const std::size_t run = std::min(n, kSize - a);
    std::memset(m + a, value, run);
    n -= run, a = static_cast<uint16_t>(a + run);
  }
}

}  // namespace drovin::mem
