// One Intel HEX record read from its line of text. The resource builder and
// the loader share this parsing; what a record means (where its bytes go,
// which error number a fault gets) stays with each of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gastrel {

struct HexRecord {
  uint8_t count = 0;     // data bytes
  uint16_t address = 0;  // the record's 16-bit address field
  uint8_t type = 0;
  uint8_t data[255] = {};
};

enum class HexRecordStatus { kValid, kBadFormat, kBadChecksum };

inline constexpr uint8_t kHexTypeData = 0x00;
inline constexpr uint8_t kHexTypeEndOfFile = 0x01;
inline constexpr uint8_t kHexTypeExtendedLinear = 0x04;

// ":" count address-high address-low type, the data bytes, the checksum: each
// field two hexadecimal digits (either case) at its fixed place; text after
// the checksum is ignored. kBadFormat for a line that does not begin with ":"
// or lacks a field, kBadChecksum when the fields do not sum to 0 modulo 256.
HexRecordStatus ParseHexRecord(const std::string& line, HexRecord& record);

// The longest text the fields of a record take (255 data bytes): what follows
// on its line is never read.
inline constexpr size_t kHexRecordLongestText = 1 + 2 * (4 + 255 + 1);

}  // namespace gastrel
