/*
 * Reads a flash image into one shared buffer, lists its code and runs it on a virtual machine.
 * Reading fills the buffer and its size; the listing and the run then see the code through a
 * pointer and length derived from those two. An image must therefore be read before it is run, and
 * freeing it makes earlier code pointers invalid.
 */
#include "simulator/image_loader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "platform/regular_file.h"
#include "simulator/listing.h"
#include "simulator/virtual_machine.h"

namespace drovin {

std::unique_ptr<uint8_t[]> ImageBuffer;
long ImageSize = 0;

const uint8_t* ImageCode() {
  return ImageBuffer && ImageSize > ImageCodeOffset ? ImageBuffer.get() + ImageCodeOffset : nullptr;
}

int ImageCodeSize() {
  // A size of 0x20010 gives 16 code bytes; a file ending before the code, or no image at all, goes
  // negative and is clamped to 0.
  return static_cast<int>(std::clamp(ImageSize - ImageCodeOffset, 0L, 0x10000L));
}

namespace {

// The file bytes the simulator uses: the code, at most 64 KB, starts at
// ImageCodeOffset. Bytes beyond are never read.
constexpr long kImageReadLimit = ImageCodeOffset + 0x10000;

// Reads `length` bytes, resuming after an interruption; false when the file
// gives fewer.
bool ReadExactly(int fd, uint8_t* bytes, long length) {
  for (long got = 0; got < length;) {
    const ssize_t n = read(fd, bytes + got, static_cast<size_t>(length - got));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended early, for instance because it shrank after its size was taken.
    if (n <= 0) return false;
    got += n;
  }
  return true;
}

}  // namespace

int ReadProgramImage(const char* path, Console& console) {
  FreeProgramImage();
  int fd = pelmora::OpenRegularFile(path);
  struct stat info{};
  // A failed fstat joins the open failure below, so both give result 11.
  if (fd >= 0 && fstat(fd, &info) != 0) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    console.Error("cannot open file: %s\n", path);
    return 11;
  }
  const long length = static_cast<long>(std::min<off_t>(info.st_size, kImageReadLimit));
  ImageBuffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max(length, 1L))]);
  if (!ImageBuffer) {
    close(fd);
    console.Error("not enough memory\n");
    return 21;
  }
  // An empty file counts as unreadable and gives 13.
  const bool read = length > 0 && ReadExactly(fd, ImageBuffer.get(), length);
  close(fd);
  if (!read) {
    FreeProgramImage();
    console.Error("cannot read file: %s\n", path);
    return 13;
  }
  // Set only after a complete read, so a failed load leaves size 0.
  ImageSize = length;
  return 0;
}

int LoadProgramImage(const char* path, Console& console) {
  if (int error = ReadProgramImage(path, console); error != 0) return error;
  console.Printf("-- decoding...\n");
  ProgramLister(ImageCode(), ImageCodeSize()).ListProgram(console.Out());
  console.Printf("\n-- decoding end!\n\n");
  PressAnyKey(console);
  return 0;
}

void FreeProgramImage() {
  ImageBuffer.reset();
  ImageSize = 0;
}

void RunProgram(Console& console) {
  console.Printf("-- running...\n\n");
  {
    // The inner block destroys the machine before the end line is printed.
    VirtualMachine machine(ImageCode(), ImageCodeSize(), console);
    CurrentMachine = &machine;
    machine.Start();
  }
  console.Printf("\n-- execution end!\n\n");
}

void PressAnyKey(Console& console) {
  console.Printf("\npress any key to continue...\n");
  console.DiscardWaitingKeys();
  console.ReadKey();
}

}  // namespace drovin
