#include "loader/hex_reader.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "loader/loader_output.h"
#include "resbuilder/hex_record.h"
#include "resbuilder/text_file.h"

namespace quarlet {

namespace {

using gastrel::HexRecord;
using gastrel::HexRecordStatus;

// Marks the sector that holds `address`; one past the map (which only a
// record without bytes could name) is left alone.
void MarkSector(uint64_t address, FlashImage& image) {
  if (address / kSectorSize < kSectorCount) image.sectors[address / kSectorSize] = kSectorUsed;
}

// Copies a data record into the image under the current upper address bits
// and marks the sectors of its first and last byte.
int StoreData(const HexRecord& record, uint32_t upper, FlashImage& image) {
  const uint32_t offset = record.address;
  // Taken as an unsigned 32-bit number: a record without bytes at offset 0 wraps.
  if (offset + record.count - 1u > 0xFFFF) return kLoaderSegmentBoundary;
  const uint64_t address = static_cast<uint64_t>(upper) * 0x10000 + offset;
  if (address + record.count > kFlashSize) return kLoaderOutOfMemory;
  std::copy(record.data, record.data + record.count, image.program.begin() + address);
  MarkSector(address, image);
  MarkSector(address + record.count - 1, image);
  return 0;
}

int ErrorOf(HexRecordStatus status) {
  return status == HexRecordStatus::kBadFormat ? kLoaderBadFormat : kLoaderBadChecksum;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Hexadecimal digits and nothing else but blanks at the end: a record whose
// ":" was lost.
bool HexDigitsAlone(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
    line.remove_suffix(1);
  return !line.empty() && std::all_of(line.begin(), line.end(), IsHexDigit);
}

// Whether a line that does not begin with ":" still holds a record: hex
// digits alone, or text before a ":" that the fields of a record follow. Such
// a line is a damaged record, never one to skip.
bool HoldsRecordElsewhere(const std::string& line) {
  if (HexDigitsAlone(line)) return true;
  HexRecord record;
  for (size_t colon = line.find(':'); colon != std::string::npos; colon = line.find(':', colon + 1))
    if (gastrel::ParseHexRecord(line.substr(colon), record) != HexRecordStatus::kBadFormat)
      return true;
  return false;
}

// The first line without the UTF-8 byte-order mark that an editor may put
// before it.
void DropByteOrderMark(std::string& line) {
  if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
}

}  // namespace

int ReadHexFile(const char* path, FlashImage& image) {
  CTextFile file;
  if (!file.Open(path, "rt")) return ReportLoaderError(kLoaderCannotOpenInput, path);
  std::fill(image.program.begin(), image.program.end(), 0xFF);
  std::fill(image.sectors.begin(), image.sectors.end(), kSectorUntouched);
  uint32_t upper = 0;
  bool ended = false;
  std::string line;
  int lineNumber = 0;
  HexRecord record;
  while (file.ReadLine(line, gastrel::kHexRecordLongestText)) {
    if (++lineNumber == 1) DropByteOrderMark(line);
    if (line.empty()) continue;
    if (line[0] != ':') {
      if (HoldsRecordElsewhere(line)) return ReportLoaderError(kLoaderBadFormat, lineNumber, path);
      continue;  // a line of other text
    }
    const HexRecordStatus status = gastrel::ParseHexRecord(line, record);
    int result = status == HexRecordStatus::kValid ? 0 : ErrorOf(status);
    if (result == 0 && record.type == gastrel::kHexTypeData)
      result = StoreData(record, upper, image);
    if (result != 0) return ReportLoaderError(result, lineNumber, path);
    if (record.type == gastrel::kHexTypeExtendedLinear && record.count == 2 && record.address == 0)
      upper = record.data[0] * 256u + record.data[1];
    // An end-of-file record does not end the reading: records after it still count.
    if (record.type == gastrel::kHexTypeEndOfFile) ended = true;
    // Every other record type is ignored.
  }
  // Without an end-of-file record the file is no whole HEX file (cut short,
  // or not HEX at all): the line where that record was due is named.
  if (!ended) return ReportLoaderError(kLoaderBadFormat, lineNumber + 1, path);
  return 0;
}

}  // namespace quarlet
