// The memory-card stubs: the disk-access layer of a FAT file system (drive,
// buffer, sector, count) on a disk image file of 512-byte sectors. Results:
// 0 success, 1 error, 4 invalid parameter; status 1 means not initialised.
#include "simulator/library_stubs_mmc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/link_rule.h"
#include "platform/regular_file.h"
#include "platform/user_files.h"
#include "simulator/library_stubs.h"
#include "simulator/library_stubs_trace.h"
#include "simulator/virtual_machine.h"

namespace drovin {

namespace {

constexpr long long kSectorSize = 512;
constexpr uint32_t kOk = 0;
constexpr uint32_t kError = 1;
constexpr uint32_t kInvalidParameter = 4;
constexpr uint32_t kNotInitialised = 1;
constexpr uint8_t kSync = 0;  // the one control code the card knows

// MmcImageFile: the open image, or -1. Nothing is kept in between: every
// write goes straight to the file, so one that does not reach it is known
// at once, and the program's end has nothing left to write.
int g_image = -1;

void CloseImage() {
  if (g_image >= 0) close(g_image);
  g_image = -1;
}

// Opens the image for reading and writing, in place (it is never replaced),
// by the rule the build keeps for its outputs: the path is followed only
// through links that the rule for shared folders (sticky and writable by
// all, as the temporary folder is) lets us follow, only a regular file
// counts, and in such a folder another user's file is not used, as the
// kernel's protected_regular rule would refuse it. The entry is opened once,
// in the folder the path leads to and without following a link, and what
// was opened is judged. -1, with `refused` set to the reason of a refusal,
// when the image is not opened.
int OpenImage(const std::string& path, std::string& refused) {
  pelmora::OutputPlace place;
  if (!pelmora::ResolveOutputPlace(path, place, refused)) return -1;
  int image = pelmora::OpenRegularFileToUpdateIn(place.folder, place.name);
  if (image < 0 && errno == ELOOP && !place.descriptorFolder)
    refused = "'" + path + "' changed while it was opened";
  if (image >= 0 && !pelmora::OpenedEntryMayBeWritten(place.folder, image, place.name,
                                                      place.shownFolder, refused)) {
    close(image);
    image = -1;
  }
  close(place.folder);
  return image;
}

long long ImageSize(int image) {
  struct stat info;
  return fstat(image, &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

// Reads the block at the offset: false when not all of it was read (`got`
// tells how much was).
bool ReadBlockAt(int image, char* block, std::size_t size, long long offset, std::size_t* got) {
  *got = 0;
  while (*got < size) {
    const ssize_t n = pread(image, block + *got, size - *got, static_cast<off_t>(offset + *got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    *got += static_cast<std::size_t>(n);
  }
  return true;
}

// The arguments of a sector transfer.
struct Transfer {
  unsigned drive;
  uint16_t buffer;
  uint32_t sector;
  unsigned count;
};

// Reads the arguments and prints the trace line and the call stack.
Transfer TraceTransfer(VirtualMachine& vm, const char* name) {
  StubArguments args(vm);
  Transfer transfer;
  transfer.drive = args.Byte();
  transfer.buffer = args.Word();
  transfer.sector = args.Long();
  transfer.count = args.Byte();
  StubWrite(vm,
            StubFormat("drovin::%s(drv=%d, buff=%04X, sect=%d, cnt=%d)\n", name,
                       static_cast<int>(transfer.drive), transfer.buffer,
                       static_cast<int32_t>(transfer.sector), static_cast<int>(transfer.count)));
  DumpCallStack(vm);
  return transfer;
}

// Byte offset of a sector in the image; a 32-bit sector number always fits.
long long SectorOffset(uint32_t sector) { return sector * kSectorSize; }

// MmcReadSectors: whole blocks from the image into data memory (wrapping at
// 0x10000). A block cut short by the end of the image still lands in memory
// as far as it was read.
uint32_t MmcReadSectors(VirtualMachine& vm, const Transfer& transfer) {
  if (g_image < 0) return kError;
  long long offset = SectorOffset(transfer.sector);
  char block[kSectorSize];
  uint16_t address = transfer.buffer;
  for (unsigned i = 0; i < transfer.count; ++i) {
    std::size_t got = 0;
    const bool whole = ReadBlockAt(g_image, block, sizeof block, offset, &got);
    vm.WriteBlock(address, block, got);
    if (!whole) return kError;
    offset += kSectorSize;
    address = static_cast<uint16_t>(address + kSectorSize);
  }
  return kOk;
}

// MmcWriteSectors: whole blocks from data memory into the image. The image
// never grows: a block that would reach past its end is not written. A
// block that does not reach the file (a full disk) is an error.
uint32_t MmcWriteSectors(VirtualMachine& vm, const Transfer& transfer) {
  if (g_image < 0) return kError;
  const long long size = ImageSize(g_image);
  long long offset = SectorOffset(transfer.sector);
  char block[kSectorSize];
  uint16_t address = transfer.buffer;
  for (unsigned i = 0; i < transfer.count; ++i) {
    if (offset + kSectorSize > size) return kError;
    vm.ReadBlock(address, block, sizeof block);
    if (!pelmora::WriteAt(g_image, std::string_view(block, sizeof block), static_cast<off_t>(offset)))
      return kError;
    offset += kSectorSize;
    address = static_cast<uint16_t>(address + kSectorSize);
  }
  return kOk;
}

// The sync control: what was written is on the storage, or an error.
uint32_t MmcSync() {
  if (g_image < 0) return kOk;
  return fsync(g_image) == 0 ? kOk : kError;
}

}  // namespace

std::string MmcImagePath() {
  const char* path = std::getenv("DROVIN_MMC_IMAGE");
  return path && *path ? path : "mmc_full.ima";
}

void CloseMmcImage() { CloseImage(); }

namespace stubs {

void MmcInitialize(VirtualMachine& vm) {
  const unsigned drive = StubArguments(vm).Byte();
  StubWrite(vm, StubFormat("drovin::_MmcInitialize(drv=%d)\n", static_cast<int>(drive)));
  CloseImage();
  std::string refused;
  g_image = OpenImage(MmcImagePath(), refused);
  if (!refused.empty()) vm.console.Error("cannot use the memory card image: %s\n", refused.c_str());
  WriteResult(vm, ResultWidth::Byte, g_image >= 0 ? kOk : kError);
}

void MmcStatus(VirtualMachine& vm) {
  const unsigned drive = StubArguments(vm).Byte();
  StubWrite(vm, StubFormat("drovin::_MmcStatus(drv=%d)\n", static_cast<int>(drive)));
  WriteResult(vm, ResultWidth::Byte, g_image >= 0 ? kOk : kNotInitialised);
}

void MmcRead(VirtualMachine& vm) {
  const Transfer transfer = TraceTransfer(vm, "_MmcRead");
  WriteResult(vm, ResultWidth::Word, MmcReadSectors(vm, transfer));
}

void MmcWrite(VirtualMachine& vm) {
  const Transfer transfer = TraceTransfer(vm, "_MmcWrite");
  WriteResult(vm, ResultWidth::Word, MmcWriteSectors(vm, transfer));
}

void MmcIoctl(VirtualMachine& vm) {
  StubArguments args(vm);
  const unsigned drive = args.Byte();
  const unsigned control = args.Byte();
  const unsigned parameter = args.Word();
  StubWrite(vm, StubFormat("drovin::_MmcIoctl(drv=%d, ctl=%d, param=%04X)\n",
                           static_cast<int>(drive), static_cast<int>(control), parameter));
  if (control != kSync) return WriteResult(vm, ResultWidth::Word, kInvalidParameter);
  WriteResult(vm, ResultWidth::Word, MmcSync());
}

}  // namespace stubs
}  // namespace drovin
