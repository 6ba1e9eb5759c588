// The flash address space that mkexe.exe fills, and its outputs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sonaveth {

inline constexpr uint32_t kFlashSize = 0x100000;

// The bytes that the modules, files and constants of one run may still bring
// in: all of them are placed without overlap, so together they never hold
// more than the flash. A reader takes its share before it reads, so that no
// input makes a run use more memory than the flash's size in data.
class DataBudget {
 public:
  // False, taking nothing, when fewer than `bytes` are left.
  bool Take(uint64_t bytes);

  enum class Read { kDone, kCannotRead, kTooMuch };
  // Reads a whole regular file as data: kTooMuch, without reading it, when
  // its size is more than what is left.
  Read ReadDataFile(const std::string& path, std::string& contents);

 private:
  uint64_t left_ = kFlashSize;
};

// Only what is placed is kept: a build places a few kilobytes of a megabyte.
class FlashSpace {
 public:
  // Places bytes at `address`. False with a message when they run past the
  // flash or overlap bytes placed before.
  bool Put(uint32_t address, const std::vector<uint8_t>& data, std::string& error);

  // One past the highest byte placed (0 when nothing was).
  uint32_t End() const { return end_; }

  // Raw bytes from flash address 0 up to End(), 0xFF where nothing was
  // placed, as pieces to be written one after the other: the placed runs and,
  // between them, views of one shared block of 0xFF bytes. The image itself is
  // never built, so its unplaced megabyte costs no memory.
  std::vector<std::string_view> Binary() const;

  // Intel HEX: the placed bytes as type-00 records of at most 16 bytes that
  // never cross a 64 KB boundary, type-04 records where the upper 16 address
  // bits change, and the end record.
  std::string IntelHex() const;

 private:
  // Runs of placed bytes by their first address; they never overlap and
  // none is empty. Runs that touch are kept apart as they were placed.
  std::map<uint32_t, std::vector<uint8_t>> runs_;
  uint32_t end_ = 0;
};

// One Intel HEX record with its checksum, followed by a line feed.
std::string HexRecord(uint8_t type, uint16_t address, const uint8_t* data, size_t count);

}  // namespace sonaveth
