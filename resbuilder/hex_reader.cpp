/*
 * Places the data bytes of HEX lines into a PlacedData. ReadRecord parses a line and keeps the
 * upper address half in current_, PlaceData sorts the bytes by address into the resource image or
 * the slot table, and Slot puts the stored addresses together afterwards. Records must arrive in
 * file order, since a data record's full address depends on current_.
 */
#include "resbuilder/hex_reader.h"

#include <algorithm>

#include "resbuilder/hex_record.h"

namespace gastrel {
namespace {

constexpr int kBadFormat = 11;
constexpr int kBadChecksum = 12;
constexpr int kOutOfMemory = 13;

}  // namespace

PlacedData::PlacedData()
    : resource(kResourceLimit - kResourceBase, 0xFF),
      slots(kSlotTableSize, 0xFF),
      slotFilled(kSlotTableSize, false) {}

bool PlacedData::Slot(size_t i, uint32_t& value) const {
  if (i >= kSlotTableSize / 4) return false;
  value = 0;
  for (size_t k = 0; k < 4; ++k) {
    if (!slotFilled[i * 4 + k]) return false;
    // Bytes 00 00 03 00 give 0x00030000.
    value |= static_cast<uint32_t>(slots[i * 4 + k]) << (8 * k);
  }
  return true;
}

int HexRecordReader::ReadRecord(const std::string& line) {
  HexRecord record;
  switch (ParseHexRecord(line, record)) {
    case HexRecordStatus::kBadFormat: return kBadFormat;
    case HexRecordStatus::kBadChecksum: return kBadChecksum;
    case HexRecordStatus::kValid: break;
  }
  if (record.type == kHexTypeExtendedLinear) {
    // The low half stays, so that after data ending at 0x30010 a repeated upper half of 0x0003
    // does not count as a jump.
    if (record.count == 2 && record.address == 0)
      current_ =
          static_cast<uint32_t>(record.data[0] << 8 | record.data[1]) << 16 | (current_ & 0xFFFF);
    return 0;
  }
  if (record.type != kHexTypeData) return 0;
  return PlaceData((current_ & 0xFFFF0000u) | record.address, record.data, record.count);
}

int HexRecordReader::PlaceData(uint32_t address, const uint8_t* bytes, uint32_t count) {
  if (address != current_) contiguous_ = false;
  current_ = address;

  if (address >= kSlotTableBase) {
    // Bytes beyond the table's end have nowhere to go and are dropped.
    const uint32_t offset = address - kSlotTableBase;
    for (uint32_t i = 0; i < count && offset + i < kSlotTableSize; ++i) {
      data_.slots[offset + i] = bytes[i];
      data_.slotFilled[offset + i] = true;
    }
    current_ += count;
    return 0;
  }
  if (address < kResourceBase) return 0;
  // After a jump, a record of nothing but 0xFF is taken as filler: unfilled image bytes are 0xFF
  // already, and skipping it keeps resourceEnd from growing. The test comes before the limit
  // check, so filler past 0x7FFFF is no error.
  if (!contiguous_ && std::all_of(bytes, bytes + count, [](uint8_t b) { return b == 0xFF; }))
    return 0;
  if (address + count > kResourceLimit) return kOutOfMemory;
  std::copy(bytes, bytes + count, data_.resource.begin() + (address - kResourceBase));
  current_ = address + count;
  if (count > 0) data_.resourceEnd = std::max(data_.resourceEnd, current_ - kResourceBase);
  return 0;
}

}  // namespace gastrel
