/*
 * Collects the bytes of one run by flash address and turns them into a raw image or Intel HEX
 * text. DataBudget limits how much input may be read, and FlashSpace::Put accepts a block only if
 * it fits the flash and overlaps nothing. Binary and IntelHex then walk the runs in the map's
 * address order and rely on that: gaps cannot come out negative, and touching runs are neighbours.
 */
#include "resbuilder/sonaveth/flash_space.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

#include "platform/regular_file.h"
#include "resbuilder/sonaveth/tool_text.h"

namespace sonaveth {

namespace {

constexpr uint32_t kRecordBytes = 16;

void AppendHexByte(std::string& text, uint8_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  text += kDigits[value >> 4];
  text += kDigits[value & 0xF];
}

// Adds one record's line to `hex`.
void AppendRecord(std::string& hex, uint8_t type, uint16_t address, const uint8_t* data,
                  size_t count) {
  const uint8_t head[4] = {static_cast<uint8_t>(count), static_cast<uint8_t>(address >> 8),
                           static_cast<uint8_t>(address), type};
  unsigned sum = 0;
  hex += ':';
  for (uint8_t b : head) {
    AppendHexByte(hex, b);
    sum += b;
  }
  for (size_t i = 0; i < count; ++i) {
    AppendHexByte(hex, data[i]);
    sum += data[i];
  }
  // The negated sum, cut to its low byte, brings the record's total to 0 modulo 256. For 02 00 00
  // 04 00 03 the sum is 9 and the checksum F7.
  AppendHexByte(hex, static_cast<uint8_t>(-sum));
  hex += '\n';
}

}  // namespace

bool DataBudget::Take(uint64_t bytes) {
  if (bytes > left_) return false;
  left_ -= bytes;
  return true;
}

DataBudget::Read DataBudget::ReadDataFile(const std::string& path, std::string& contents) {
  contents.clear();
  const int fd = pelmora::OpenRegularFile(path);
  if (fd < 0) return Read::kCannotRead;
  // The size is checked before anything is read; a file that grows meanwhile
  // is read no further than one byte past what is left.
  struct stat info;
  Read result;
  if (fstat(fd, &info) != 0)
    result = Read::kCannotRead;
  else if (static_cast<uint64_t>(info.st_size) > left_)
    result = Read::kTooMuch;
  else if (!pelmora::ReadUpTo(fd, static_cast<size_t>(left_) + 1, contents))
    result = Read::kCannotRead;
  else
    result = contents.size() > left_ ? Read::kTooMuch : Read::kDone;
  close(fd);
  // The budget shrinks only for data that is handed over. A refused or unreadable file costs
  // nothing and leaves contents empty.
  if (result == Read::kDone)
    left_ -= contents.size();
  else
    contents.clear();
  return result;
}

bool FlashSpace::Put(uint32_t address, const std::vector<uint8_t>& data, std::string& error) {
  // Testing the address first keeps the subtraction from wrapping, and subtracting avoids a sum
  // that could overflow. At address 0x100000 itself only an empty block passes.
  if (address > kFlashSize || data.size() > kFlashSize - address) {
    error = "data at " + AddressText(address) + " runs past the end of flash";
    return false;
  }
  if (data.empty()) return true;
  const uint32_t end = address + static_cast<uint32_t>(data.size());
  // The lowest byte placed before in [address, end): either the run before
  // reaches into it (then at `address`), or the next run starts inside it.
  auto next = runs_.upper_bound(address);
  // The value end means no overlap. With 16 bytes placed at 0x100, a block at 0x108 collides at
  // 0x108, and 16 bytes at 0xF8 collide at 0x100. A block at 0x110 merely touches and is accepted.
  uint32_t overlap = end;
  if (next != runs_.begin()) {
    const auto& before = *std::prev(next);
    if (before.first + before.second.size() > address) overlap = address;
  }
  if (overlap == end && next != runs_.end() && next->first < end) overlap = next->first;
  if (overlap != end) {
    error = "data overlap at " + AddressText(overlap);
    return false;
  }
  // The overlap test has ruled out a run with the same address, so this always inserts; next is
  // the exact position, which saves a second search.
  runs_.emplace_hint(next, address, data);
  end_ = std::max(end_, end);
  return true;
}

// The pieces are views into runs_ and the shared block, so they must be used while this FlashSpace
// still exists.
std::vector<std::string_view> FlashSpace::Binary() const {
  static const std::string kUnplaced(4096, '\xFF');
  std::vector<std::string_view> pieces;
  uint32_t at = 0;
  for (const auto& [address, bytes] : runs_) {
    // A gap is covered in steps of at most 4096 bytes: 10000 unplaced bytes become pieces of 4096,
    // 4096 and 1808. Nothing is added after the last run.
    for (uint32_t gap; (gap = address - at) > 0; at += gap) {
      gap = std::min<uint32_t>(gap, kUnplaced.size());
      pieces.emplace_back(kUnplaced.data(), gap);
    }
    pieces.emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    at = address + static_cast<uint32_t>(bytes.size());
  }
  return pieces;
}

std::string HexRecord(uint8_t type, uint16_t address, const uint8_t* data, size_t count) {
  std::string line;
  AppendRecord(line, type, address, data, count);
  return line;
}

std::string FlashSpace::IntelHex() const {
  // Runs that touch are one stretch of placed bytes: join them first.
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> stretches;
  size_t placed = 0;
  for (const auto& [address, bytes] : runs_) {
    placed += bytes.size();
    // Joining lets small blocks share a record: 4 bytes at 0xF0000 and 4 at 0xF0004 come out as
    // one record of 8.
    if (!stretches.empty() && stretches.back().first + stretches.back().second.size() == address)
      stretches.back().second.insert(stretches.back().second.end(), bytes.begin(), bytes.end());
    else
      stretches.emplace_back(address, bytes);
  }
  std::string hex;
  hex.reserve(placed * 3 + 64);  // 44 characters a line of 16 bytes
  // A HEX reader starts with upper half 0, so data below 0x10000 needs no type-04 record before
  // it.
  uint32_t upper = 0;
  for (const auto& [start, bytes] : stretches) {
    for (uint32_t done = 0; done < bytes.size();) {
      const uint32_t address = start + done;
      // A data record carries just the low 16 address bits, so it must stop at the 64 KB boundary.
      // Sixteen bytes at 0xFFF8 become 8 bytes at 0xFFF8, a type-04 record for upper half 1, and 8
      // bytes at 0x0000.
      const uint32_t toSegmentEnd = 0x10000 - (address & 0xFFFF);
      const uint32_t count =
          std::min({kRecordBytes, static_cast<uint32_t>(bytes.size()) - done, toSegmentEnd});
      if (address >> 16 != upper) {
        upper = address >> 16;
        const uint8_t segment[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
        AppendRecord(hex, 0x04, 0, segment, 2);
      }
      AppendRecord(hex, 0x00, static_cast<uint16_t>(address), &bytes[done], count);
      done += count;
    }
  }
  // Written even when nothing was placed, as :00000001FF.
  AppendRecord(hex, 0x01, 0, nullptr, 0);
  return hex;
}

}  // namespace sonaveth
