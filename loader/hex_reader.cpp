#include "loader/hex_reader.h"

#include <algorithm>
#include <string>

#include "loader/loader_output.h"
#include "resbuilder/text_file.h"

namespace {

constexpr int kTypeData = 0x00;
constexpr int kTypeExtendedLinear = 0x04;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte written as two hexadecimal digits at `pos`; -1 when the two
// characters are not both hexadecimal digits (or the line ends first).
int HexByte(const std::string& line, size_t pos) {
  if (pos + 1 >= line.size()) return -1;
  int high = HexDigit(line[pos]), low = HexDigit(line[pos + 1]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

struct HexRecord {
  int count = 0;
  int addressHigh = 0;
  int addressLow = 0;
  int type = 0;
  uint8_t data[255] = {};
};

// ":" count address-high address-low type, data bytes, checksum: each field
// two hexadecimal digits at its fixed position. 0 or the error code.
int ParseRecord(const std::string& line, HexRecord& record) {
  int fields[4];
  for (int i = 0; i < 4; ++i) {
    fields[i] = HexByte(line, 1 + 2 * i);
    if (fields[i] < 0) return kLoaderBadFormat;
  }
  record.count = fields[0];
  record.addressHigh = fields[1];
  record.addressLow = fields[2];
  record.type = fields[3];
  int sum = fields[0] + fields[1] + fields[2] + fields[3];
  for (int i = 0; i <= record.count; ++i) {
    int value = HexByte(line, 9 + 2 * i);
    if (value < 0) return kLoaderBadFormat;
    if (i < record.count) record.data[i] = static_cast<uint8_t>(value);
    sum += value;  // the last one is the checksum
  }
  return (sum & 0xFF) == 0 ? 0 : kLoaderBadChecksum;
}

// Copies a data record into the image under the current upper address bits.
int StoreData(const HexRecord& record, uint32_t upper, FlashImage& image) {
  uint32_t offset = static_cast<uint32_t>(record.addressHigh * 256 + record.addressLow);
  if (record.count == 0) return 0;  // no bytes: nothing to place or mark
  if (offset + record.count - 1 > 0xFFFF) return kLoaderSegmentBoundary;
  uint64_t address = static_cast<uint64_t>(upper) * 0x10000 + offset;
  if (address + record.count > kFlashSize) return kLoaderOutOfMemory;
  std::copy(record.data, record.data + record.count, image.program.begin() + address);
  image.sectors[address / kSectorSize] = kSectorUsed;
  image.sectors[(address + record.count - 1) / kSectorSize] = kSectorUsed;
  return 0;
}

}  // namespace

int ReadHexFile(const char* path, FlashImage& image) {
  CTextFile file;
  if (!file.Open(path, "rt")) return ReportLoaderError(kLoaderCannotOpenInput, path);
  std::fill(image.program.begin(), image.program.end(), 0xFF);
  std::fill(image.sectors.begin(), image.sectors.end(), kSectorUntouched);
  uint32_t upper = 0;
  std::string line;
  int lineNumber = 0;
  HexRecord record;
  while (file.ReadLine(line)) {
    ++lineNumber;
    if (line.empty() || line[0] != ':') continue;
    int result = ParseRecord(line, record);
    if (result == 0 && record.type == kTypeData) result = StoreData(record, upper, image);
    if (result != 0) {
      file.Close();
      return ReportLoaderError(result, lineNumber, path);
    }
    if (record.type == kTypeExtendedLinear && record.count == 2 && record.addressHigh == 0 &&
        record.addressLow == 0)
      upper = record.data[0] * 256u + record.data[1];
    // Every other record type (end of file included) is ignored.
  }
  file.Close();
  return 0;
}
