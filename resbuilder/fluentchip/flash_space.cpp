/*
 * Collects data blocks in a flash-sized buffer and writes the result as raw bytes or Intel HEX.
 * Put marks the bytes it fills and moves the end mark; Binary copies everything below that mark,
 * gaps included, while IntelHex skips the gaps.
 */
#include "resbuilder/fluentchip/flash_space.h"

#include <algorithm>
#include <cstdio>

#include "resbuilder/fluentchip/tool_text.h"

namespace fluentchip {

bool FlashSpace::Put(uint32_t address, const std::vector<uint8_t>& data, std::string& error) {
  // Compared by subtraction, since address plus size could wrap.
  if (address > kFlashSize || data.size() > kFlashSize - address) {
    error = "data at " + AddressText(address) + " runs past the end of flash";
    return false;
  }
  // The whole range is checked before a byte is written, so a refused block leaves the buffer
  // unchanged.
  for (size_t i = 0; i < data.size(); ++i) {
    if (used_[address + i]) {
      error = "data overlap at " + AddressText(static_cast<uint32_t>(address + i));
      return false;
    }
  }
  for (size_t i = 0; i < data.size(); ++i) {
    bytes_[address + i] = data[i];
    used_[address + i] = true;
  }
  if (!data.empty()) end_ = std::max(end_, static_cast<uint32_t>(address + data.size()));
  return true;
}

std::string FlashSpace::Binary() const {
  return std::string(bytes_.begin(), bytes_.begin() + end_);
}

std::string HexRecord(uint8_t type, uint16_t address, const uint8_t* data, size_t count) {
  std::vector<uint8_t> fields = {static_cast<uint8_t>(count), static_cast<uint8_t>(address >> 8),
                                 static_cast<uint8_t>(address), type};
  fields.insert(fields.end(), data, data + count);
  unsigned sum = 0;
  for (uint8_t b : fields) sum += b;
  // The checksum brings the record's byte sum to zero modulo 256: the end record 00 00 00 01 gets
  // FF.
  fields.push_back(static_cast<uint8_t>(-sum));
  std::string line = ":";
  char digits[3];
  for (uint8_t b : fields) {
    std::snprintf(digits, sizeof digits, "%02X", b);
    line += digits;
  }
  return line + "\n";
}

std::string FlashSpace::IntelHex() const {
  constexpr uint32_t kRecordBytes = 16;
  std::string hex;
  // Starts at zero, so data below 0x10000 needs no address record.
  uint32_t upper = 0;
  for (uint32_t address = 0; address < end_;) {
    if (!used_[address]) {
      ++address;
      continue;
    }
    uint32_t count = 0;
    // A record stops at a gap or a 64 KiB boundary: data from 0x1FFF8 gives 8 bytes, then a new
    // address record for 0x20000. The count of zero is let through so that a record can start on a
    // boundary.
    while (count < kRecordBytes && address + count < end_ && used_[address + count] &&
           (count == 0 || ((address + count) & 0xFFFF) != 0))
      ++count;
    if (address >> 16 != upper) {
      upper = address >> 16;
      const uint8_t segment[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
      hex += HexRecord(0x04, 0, segment, 2);
    }
    hex += HexRecord(0x00, static_cast<uint16_t>(address), &bytes_[address], count);
    address += count;
  }
  return hex + HexRecord(0x01, 0, nullptr, 0);
}

}  // namespace fluentchip
