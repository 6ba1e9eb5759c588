// Little-endian access to a 64 KB memory whose addresses wrap at 0x10000.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace drovin::mem {

// The memcpy paths take host byte order, the wrapped paths put the low byte first; they agree only
// on a little-endian host.
static_assert(std::endian::native == std::endian::little,
              "the machine's words are read straight from memory");

// One more than a uint16_t holds, so kSize - a is at least 1 and the block loops always advance.
inline constexpr std::size_t kSize = 0x10000;

inline uint16_t Get16(const uint8_t* m, uint16_t a) {
  if (a != 0xFFFF) [[likely]] {
    uint16_t v;
    std::memcpy(&v, m + a, 2);
    return v;
  }
  // With 0x34 at 0xFFFF and 0x12 at 0 this gives 0x1234.
  return static_cast<uint16_t>(m[0xFFFF] | m[0] << 8);
}

inline void Put16(uint8_t* m, uint16_t a, uint16_t v) {
  if (a != 0xFFFF) [[likely]] {
    std::memcpy(m + a, &v, 2);
    return;
  }
  m[0xFFFF] = static_cast<uint8_t>(v);
  m[0] = static_cast<uint8_t>(v >> 8);
}

inline uint32_t Get32(const uint8_t* m, uint16_t a) {
  if (a <= 0xFFFC) [[likely]] {
    uint32_t v;
    std::memcpy(&v, m + a, 4);
    return v;
  }
  // At 0xFFFD the high word starts at 0xFFFF and wraps within Get16; at 0xFFFE it starts at 0.
  return static_cast<uint32_t>(Get16(m, a)) |
         static_cast<uint32_t>(Get16(m, static_cast<uint16_t>(a + 2))) << 16;
}

inline void Put32(uint8_t* m, uint16_t a, uint32_t v) {
  if (a <= 0xFFFC) [[likely]] {
    std::memcpy(m + a, &v, 4);
    return;
  }
  Put16(m, a, static_cast<uint16_t>(v));
  Put16(m, static_cast<uint16_t>(a + 2), static_cast<uint16_t>(v >> 16));
}

// Block transfers of any length, wrapping at the end of memory.
void Read(const uint8_t* m, uint16_t a, void* bytes, std::size_t n);
// `bytes` must not overlap `m`, since the runs are copied with memcpy.
void Write(uint8_t* m, uint16_t a, const void* bytes, std::size_t n);
void Fill(uint8_t* m, uint16_t a, uint8_t value, std::size_t n);

}  // namespace drovin::mem
