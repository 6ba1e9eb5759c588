#include "resbuilder/hex_reader.h"

#include <algorithm>

namespace gastrel {
namespace {

constexpr int kBadFormat = 11;
constexpr int kBadChecksum = 12;
constexpr int kOutOfMemory = 13;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the two-digit field at `pos`; false when it is not there.
bool ReadByteField(const std::string& line, size_t pos, uint8_t& value) {
  if (pos + 2 > line.size()) return false;
  const int high = HexDigit(line[pos]), low = HexDigit(line[pos + 1]);
  if (high < 0 || low < 0) return false;
  value = static_cast<uint8_t>(high * 16 + low);
  return true;
}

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
    value |= static_cast<uint32_t>(slots[i * 4 + k]) << (8 * k);
  }
  return true;
}

// record: ":" count addrHigh addrLow type data... checksum [ignored text]
int HexRecordReader::ReadRecord(const std::string& line) {
  if (line.empty() || line[0] != ':') return kBadFormat;
  uint8_t head[4];
  for (size_t i = 0; i < 4; ++i)
    if (!ReadByteField(line, 1 + 2 * i, head[i])) return kBadFormat;
  const uint8_t count = head[0], type = head[3];
  const uint16_t address = static_cast<uint16_t>(head[1] << 8 | head[2]);

  std::vector<uint8_t> bytes(count);
  uint8_t checksum = 0;
  for (size_t i = 0; i < count; ++i)
    if (!ReadByteField(line, 9 + 2 * i, bytes[i])) return kBadFormat;
  if (!ReadByteField(line, 9 + 2 * count, checksum)) return kBadFormat;

  unsigned sum = head[0] + head[1] + head[2] + head[3] + checksum;
  for (uint8_t b : bytes) sum += b;
  if (sum % 256 != 0) return kBadChecksum;

  if (type == 0x04) {
    if (count == 2 && address == 0)
      current_ = static_cast<uint32_t>(bytes[0] << 8 | bytes[1]) << 16 | (current_ & 0xFFFF);
    return 0;
  }
  if (type != 0x00) return 0;
  return PlaceData((current_ & 0xFFFF0000u) | address, bytes);
}

int HexRecordReader::PlaceData(uint32_t address, const std::vector<uint8_t>& bytes) {
  if (address != current_) contiguous_ = false;
  current_ = address;
  const uint32_t count = static_cast<uint32_t>(bytes.size());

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
  if (!contiguous_ && std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; }))
    return 0;
  if (address + count > kResourceLimit) return kOutOfMemory;
  std::copy(bytes.begin(), bytes.end(), data_.resource.begin() + (address - kResourceBase));
  current_ = address + count;
  if (count > 0) data_.resourceEnd = std::max(data_.resourceEnd, current_ - kResourceBase);
  return 0;
}

}  // namespace gastrel
