/*
 * Turns one line of text into a HexRecord by reading two-digit fields at fixed positions and
 * adding them up on the way. A missing field ends the parse at once, so the record may be partly
 * filled when the result is kBadFormat.
 */
#include "resbuilder/hex_record.h"

namespace gastrel {
namespace {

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

HexRecordStatus ParseHexRecord(const std::string& line, HexRecord& record) {
  if (line.empty() || line[0] != ':') return HexRecordStatus::kBadFormat;
  uint8_t head[4];
  for (size_t i = 0; i < 4; ++i)
    if (!ReadByteField(line, 1 + 2 * i, head[i])) return HexRecordStatus::kBadFormat;
  record.count = head[0];
  record.address = static_cast<uint16_t>(head[1] << 8 | head[2]);
  record.type = head[3];

  unsigned sum = head[0] + head[1] + head[2] + head[3];
  // The one-byte count is at most 255, the size of record.data, so the loop stays inside the
  // array. Data starts at character 9, after the colon and four two-digit fields.
  for (size_t i = 0; i < record.count; ++i) {
    if (!ReadByteField(line, 9 + 2 * i, record.data[i])) return HexRecordStatus::kBadFormat;
    sum += record.data[i];
  }
  uint8_t checksum = 0;
  if (!ReadByteField(line, 9 + 2 * size_t{record.count}, checksum))
    return HexRecordStatus::kBadFormat;
  sum += checksum;
  // For :0100000041BE the sum is 0x01 + 0x41 + 0xBE = 0x100, so the record is valid.
  return sum % 256 == 0 ? HexRecordStatus::kValid : HexRecordStatus::kBadChecksum;
}

}  // namespace gastrel
