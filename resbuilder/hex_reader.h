// Reading the placement tool's Intel HEX output back: the resource data and
// the symbol address table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gastrel {

inline constexpr uint32_t kResourceBase = 0x30000;   // first flash byte of resource data
inline constexpr uint32_t kResourceLimit = 0x80000;  // first flash byte after it
inline constexpr uint32_t kSlotTableBase = 0xF0000;  // where the address slots are assembled
inline constexpr uint32_t kSlotTableSize = 0x10000;

// What the HEX file placed: ResourceImage (flash 0x30000 to 0x7FFFF, 0xFF where
// nothing was filled) and SymbolAddressTable (flash 0xF0000 to 0xFFFFF).
struct PlacedData {
  PlacedData();
  std::vector<uint8_t> resource;
  uint32_t resourceEnd = 0;  // bytes from 0x30000 up to the highest byte filled
  std::vector<uint8_t> slots;
  std::vector<bool> slotFilled;

  // Slot i (4 bytes, little-endian): false when any of its bytes was not filled.
  bool Slot(size_t i, uint32_t& value) const;
};

// Reads the records of one HEX file in order.
class HexRecordReader {
 public:
  explicit HexRecordReader(PlacedData& data) : data_(data) {}

  // Takes one line (one record). Returns 0, or the number of the error:
  // 11 malformed record, 12 checksum mismatch, 13 data beyond 0x7FFFF.
  int ReadRecord(const std::string& line);

 private:
  int PlaceData(uint32_t address, const uint8_t* bytes, uint32_t count);

  PlacedData& data_;
  uint32_t current_ = 0;    // where the next record would continue
  bool contiguous_ = true;  // false for good after the first jump in addresses
};

}  // namespace gastrel
