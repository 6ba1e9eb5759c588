// The memory-card stubs: the disk-access layer of a FAT file system (drive,
// buffer, sector, count) on a disk image file of 512-byte sectors. Results:
// 0 success, 1 error, 4 invalid parameter; status 1 means not initialised.
#include "simulator/library_stubs_mmc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/regular_file.h"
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

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// MmcImageFile: the open image, or none. Closing flushes it; the holder closes
// it when the program ends.
std::unique_ptr<std::FILE, FileCloser> g_image;

// Opens the image for reading and writing; only a regular file counts.
std::FILE* OpenImage(const std::string& path) {
  const int fd = pelmora::OpenRegularFileToUpdate(path);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "r+b");
  if (!file) close(fd);
  return file;
}

long long ImageSize(std::FILE* file) {
  struct stat info;
  if (std::fflush(file) != 0 || fstat(fileno(file), &info) != 0) return 0;
  return static_cast<long long>(info.st_size);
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
  std::FILE* image = g_image.get();
  if (!image || fseeko(image, SectorOffset(transfer.sector), SEEK_SET) != 0) return kError;
  char block[kSectorSize];
  uint16_t address = transfer.buffer;
  for (unsigned i = 0; i < transfer.count; ++i) {
    const std::size_t got = std::fread(block, 1, sizeof block, image);
    vm.WriteBlock(address, block, got);
    if (got != sizeof block) return kError;
    address = static_cast<uint16_t>(address + kSectorSize);
  }
  return kOk;
}

// MmcWriteSectors: whole blocks from data memory into the image. The image
// never grows: a block that would reach past its end is not written.
uint32_t MmcWriteSectors(VirtualMachine& vm, const Transfer& transfer) {
  std::FILE* image = g_image.get();
  if (!image) return kError;
  const long long size = ImageSize(image);
  long long offset = SectorOffset(transfer.sector);
  if (fseeko(image, offset, SEEK_SET) != 0) return kError;
  char block[kSectorSize];
  uint16_t address = transfer.buffer;
  for (unsigned i = 0; i < transfer.count; ++i) {
    if (offset + kSectorSize > size) return kError;
    vm.ReadBlock(address, block, sizeof block);
    if (std::fwrite(block, 1, sizeof block, image) != sizeof block) return kError;
    offset += kSectorSize;
    address = static_cast<uint16_t>(address + kSectorSize);
  }
  return kOk;
}

}  // namespace

std::string MmcImagePath() {
  const char* path = std::getenv("DROVIN_MMC_IMAGE");
  return path && *path ? path : "mmc_full.ima";
}

void CloseMmcImage() { g_image.reset(); }

namespace stubs {

void MmcInitialize(VirtualMachine& vm) {
  const unsigned drive = StubArguments(vm).Byte();
  StubWrite(vm, StubFormat("drovin::_MmcInitialize(drv=%d)\n", static_cast<int>(drive)));
  g_image.reset(OpenImage(MmcImagePath()));
  WriteResult(vm, ResultWidth::Byte, g_image ? kOk : kError);
}

void MmcStatus(VirtualMachine& vm) {
  const unsigned drive = StubArguments(vm).Byte();
  StubWrite(vm, StubFormat("drovin::_MmcStatus(drv=%d)\n", static_cast<int>(drive)));
  WriteResult(vm, ResultWidth::Byte, g_image ? kOk : kNotInitialised);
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
  if (g_image) std::fflush(g_image.get());
  WriteResult(vm, ResultWidth::Word, kOk);
}

}  // namespace stubs
}  // namespace drovin
