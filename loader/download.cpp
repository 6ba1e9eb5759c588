/*
 * Writes a flash image into a module over a serial link and reads it back for comparison.
 * DownloadOverLink runs its steps in a fixed order on one Bootloader: enter, identify, check the
 * firmware version, erase and program at high speed, verify at a lower speed, restart. The int
 * helpers return 0 or the result of ReportLoaderError, and the first nonzero result ends the
 * download, so no sector is erased before the module and its firmware version are accepted.
 * DownloadUserProgram adds opening and closing the port.
 */
#include "loader/download.h"

#include <algorithm>

#include "loader/bootloader.h"
#include "loader/loader_output.h"
#include "loader/open_link.h"
#include "loader/serial.h"

namespace quarlet {

namespace {

constexpr int kEntryTries = 11;  // one try and up to ten retries
constexpr uint32_t kBlockCount = kFlashSize / kBlockSize;
constexpr uint32_t kBlocksPerSector = kSectorSize / kBlockSize;

// With the module's own adapter, the reset and boot commands are sent while DTR is cleared, and
// the entry bytes follow once it is set again. A step that fails may leave the line cleared; the
// next try starts by clearing it anyway.
bool TryEnterBootloader(Bootloader& boot) {
  if (boot.Link().AdapterKind() != kAdapterModule) return boot.EnterBootloader();
  return boot.ClearDtrLine() && boot.SendExpect(kAdapterReset, kAdapterResetReply) &&
         boot.SendExpect(kAdapterBoot, kAdapterBoot) && boot.SetDtrLine() && boot.EnterBootloader();
}

int EnterWithRetries(Bootloader& boot) {
  PrintProgress("Enter bootloader...\n");
  bool entered = false;
  int tries = 0;
  while (!entered && tries < kEntryTries) {
    if (tries > 0) PrintProgress("\rRetry attempt %d", tries);
    entered = TryEnterBootloader(boot);
    ++tries;
  }
  // The retry messages overwrite one line with "\r", so it is ended only if a retry was shown.
  if (tries > 1) PrintProgress("\n");
  return entered ? 0 : ReportLoaderError(kLoaderNoBootloader);
}

int IdentifyModule(Bootloader& boot) {
  PrintProgress("Identification...\n");
  uint8_t id1, id2;
  if (!boot.IdentifyTarget(id1, id2) || id2 <= 0x80) return ReportLoaderError(kLoaderUnknownDevice);
  PrintProgress("Found Pelmora module...\n");
  uint8_t status, flash1, flash2;
  // The calls stop at the first failure, so the status and flash bytes are read only after the
  // query has filled them.
  if (!boot.PrepareCodeFlash() || !boot.QueryCodeFlash(status, flash1, flash2) || status != 1)
    return ReportLoaderError(kLoaderUnknownFlash);
  PrintProgress("Found code flash %02X%02X...\n", flash1, flash2);
  return 0;
}

// The addresses come out in ascending order; DownloadOverLink relies on this when it takes the
// first as the lowest.
std::vector<uint32_t> UsedSectors(const FlashImage& image) {
  std::vector<uint32_t> sectors;
  for (uint32_t i = 0; i < kSectorCount; ++i)
    if (image.sectors[i] == kSectorUsed) sectors.push_back(i * kSectorSize);
  return sectors;
}

// ReadTargetByte may store a byte and still fail on the missing acknowledgement. The local byte
// keeps such a value from replacing the caller's 0xFF.
bool ReadVersionByte(Bootloader& boot, uint32_t address, uint8_t& value) {
  uint8_t byte;
  if (!boot.ReadTargetByte(address, byte)) return false;
  value = byte;
  return true;
}

// The program must be built for the firmware in the module; only checked
// when the image starts with a user program.
int CheckFirmwareVersion(Bootloader& boot, const FlashImage& image, uint32_t lowestSector) {
  if (lowestSector != kUserProgramStart) return 0;
  // A byte that cannot be read shows as 0xFF; the second is not asked for
  // once the first failed.
  uint8_t major = 0xFF, minor = 0xFF;
  bool read = ReadVersionByte(boot, kFirmwareVersionAddress, major) &&
              ReadVersionByte(boot, kFirmwareVersionAddress + 1, minor);
  uint8_t wantMajor = image.program[kProgramVersionAddress];
  uint8_t wantMinor = image.program[kProgramVersionAddress + 1];
  // The read result is tested on its own, because the 0xFF of a failed read could equal a 0xFF in
  // the image.
  if (!read || major != wantMajor || minor != wantMinor)
    return ReportLoaderError(kLoaderVersionMismatch, major, minor, wantMajor, wantMinor);
  PrintProgress("User program matches firmware version (%X.%02X)\n", major, minor);
  return 0;
}

// Stops at the first failure, which shows as a count below the number of sectors. An empty list
// counts as success and never reaches the division. With three sectors the first shows 100 * 1 / 3
// = 33%.
int EraseSectors(Bootloader& boot, const std::vector<uint32_t>& sectors) {
  PrintProgress("Found %d sectors to be erased...\n", static_cast<int>(sectors.size()));
  size_t erased = 0;
  for (uint32_t address : sectors) {
    PrintProgress("\rErase sector %05X ", address);
    if (!boot.EraseSector(address)) break;
    ++erased;
    PrintProgress(": %d%%", static_cast<int>(100 * erased / sectors.size()));
  }
  PrintProgress("\n");
  return erased < sectors.size() ? ReportLoaderError(kLoaderEraseFailed) : 0;
}

bool BlockIsBlank(const FlashImage& image, uint32_t address) {
  auto begin = image.program.begin() + address;
  return std::all_of(begin, begin + kBlockSize, [](uint8_t b) { return b == 0xFF; });
}

int ProgramBlocks(Bootloader& boot, const FlashImage& image) {
  std::vector<uint32_t> blocks;
  // This covers the whole image and not the sector list, so data in a sector not marked
  // kSectorUsed would be programmed without an erase. The image has to keep marks and data in
  // step.
  for (uint32_t j = 0; j < kBlockCount; ++j)
    if (!BlockIsBlank(image, j * kBlockSize)) blocks.push_back(j * kBlockSize);
  PrintProgress("Found %d blocks to be programmed...\n", static_cast<int>(blocks.size()));
  size_t programmed = 0;
  for (uint32_t address : blocks) {
    PrintProgress("\rProgram block %05X ", address);
    if (!boot.ProgramBlock(address, image.program.data() + address)) break;
    ++programmed;
    PrintProgress(": %d%%", static_cast<int>(100 * programmed / blocks.size()));
  }
  PrintProgress("\n");
  return programmed < blocks.size() ? ReportLoaderError(kLoaderProgramFailed) : 0;
}

// Compares complete sectors, including the blank blocks that ProgramBlocks skipped, so those must
// read back as 0xFF. A block that cannot be read ends the check with the same error as a
// difference.
int VerifyBlocks(Bootloader& boot, const FlashImage& image, const std::vector<uint32_t>& sectors) {
  size_t total = kBlocksPerSector * sectors.size(), read = 0;
  bool same = true;
  uint8_t buffer[kBlockSize];
  for (uint32_t sector : sectors) {
    for (uint32_t block = sector; same && block < sector + kSectorSize; block += kBlockSize) {
      PrintProgress("\rVerify block %05X ", block);
      if (!boot.ReadBlock(block, buffer)) {
        same = false;
        break;
      }
      ++read;
      PrintProgress(": %d%%", static_cast<int>(100 * read / total));
      same = std::equal(buffer, buffer + kBlockSize, image.program.begin() + block);
    }
    if (!same) break;
  }
  PrintProgress("\n");
  return same ? 0 : ReportLoaderError(kLoaderVerifyFailed);
}

// The module's adapter starts the freshly programmed module; a failure here
// only leaves the module waiting in its bootloader.
void RestartModule(Bootloader& boot) {
  if (boot.Link().AdapterKind() != kAdapterModule) return;
  if (boot.ClearDtrLine() && boot.SendExpect(kAdapterRun, kAdapterRun)) boot.SetDtrLine();
}

}  // namespace

int DownloadOverLink(LoaderLink& link, const FlashImage& image, const LoaderTimings& timings) {
  Bootloader boot(link, timings);
  if (int result = EnterWithRetries(boot)) return result;
  if (int result = IdentifyModule(boot)) return result;
  std::vector<uint32_t> sectors = UsedSectors(image);
  // An empty list has no front(), so the flash size takes the place of the lowest address.
  uint32_t lowest = sectors.empty() ? kFlashSize : sectors.front();
  if (int result = CheckFirmwareVersion(boot, image, lowest)) return result;

  PrintProgress("Switch to high speed...\n");
  // The sync exchange shows that both ends still understand each other after the change. With
  // other adapters SwitchSpeed returns true without changing anything, and only the sync remains.
  if (!boot.SwitchSpeed(kSpeedCode230400) || !boot.SyncLink())
    return ReportLoaderError(kLoaderHighSpeedFailed);
  if (int result = EraseSectors(boot, sectors)) return result;
  if (int result = ProgramBlocks(boot, image)) return result;

  PrintProgress("Switch to low speed...\n");
  // The same exchange as SyncLink, one sync byte and two acknowledgements, now at 115200.
  if (!boot.SwitchSpeed(kSpeedCode115200) || !boot.SendExpect(kCmdSync, kAck) ||
      !boot.ExpectByte(kAck))
    return ReportLoaderError(kLoaderHighSpeedFailed);
  if (int result = VerifyBlocks(boot, image, sectors)) return result;
  RestartModule(boot);
  return 0;
}

int DownloadUserProgram(const std::string& portText, const FlashImage& image,
                        const DownloadSettings& settings) {
  CSerial serial;
  serial.SetReadTimeoutMs(settings.timings.linkTimeoutMs);
  if (int result = OpenLink(portText, serial, settings.sysfsRoot)) return result;
  SerialLink link(serial);
  // The result is held back so that the port is closed after a failed download as well as a good
  // one.
  int result = DownloadOverLink(link, image, settings.timings);
  serial.Close();
  return result;
}

}  // namespace quarlet
