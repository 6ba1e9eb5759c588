// Reads a user program's Intel HEX file into an image of the module's whole
// flash, with a map of the 4 KB sectors that the file touches.
#pragma once

#include <cstdint>
#include <vector>

namespace quarlet {

inline constexpr uint32_t kFlashSize = 0x80000;  // 512 KB
inline constexpr uint32_t kSectorSize = 0x1000;  // erased as a unit
inline constexpr uint32_t kBlockSize = 0x100;    // programmed as a unit
inline constexpr uint32_t kSectorCount = kFlashSize / kSectorSize;
inline constexpr uint8_t kSectorUsed = 0x00;
inline constexpr uint8_t kSectorUntouched = 0xFF;

// ProgramImage: one byte per flash address, 0xFF where the file has nothing.
// SectorMap: one byte per sector, kSectorUsed where a data record has a byte.
struct FlashImage {
  std::vector<uint8_t> program = std::vector<uint8_t>(kFlashSize, 0xFF);
  std::vector<uint8_t> sectors = std::vector<uint8_t>(kSectorCount, kSectorUntouched);
};

// Fills the image from the file; 0, or the already reported code 5 (cannot
// open), 6 (format, also for a file without an end-of-file record and for a
// record that does not begin its line with ":"), 7
// (checksum), 8 (beyond the flash) or 9 (a record crossing its 64 KB segment).
// A UTF-8 byte-order mark before the first line is no part of it; lines of
// other text (empty, or holding no record) are skipped.
int ReadHexFile(const char* path, FlashImage& image);

}  // namespace quarlet
