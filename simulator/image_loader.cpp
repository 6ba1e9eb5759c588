#include "simulator/image_loader.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>

#include "simulator/listing.h"
#include "simulator/virtual_machine.h"

namespace drovin {

std::unique_ptr<uint8_t[]> ImageBuffer;
long ImageSize = 0;

const uint8_t* ImageCode() {
  return ImageBuffer && ImageSize > ImageCodeOffset ? ImageBuffer.get() + ImageCodeOffset : nullptr;
}

int ImageCodeSize() {
  return static_cast<int>(std::clamp(ImageSize - ImageCodeOffset, 0L, 0x10000L));
}

namespace {

// Opens a file for binary reading; a folder does not count as a file.
std::FILE* OpenImageFile(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  struct stat info;
  if (file && (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode))) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

long FileLength(std::FILE* file) {
  struct stat info;
  return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<long>(info.st_size)
                                                                  : 0;
}

}  // namespace

int ReadProgramImage(const char* path, Console& console) {
  FreeProgramImage();
  std::FILE* file = OpenImageFile(path);
  if (!file) {
    console.Error("cannot open file: %s\n", path);
    return 11;
  }
  const long length = FileLength(file);
  ImageBuffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max(length, 1L))]);
  if (!ImageBuffer) {
    std::fclose(file);
    console.Error("not enough memory\n");
    return 21;
  }
  const bool read = length > 0 && std::fread(ImageBuffer.get(), 1, static_cast<size_t>(length),
                                             file) == static_cast<size_t>(length);
  std::fclose(file);
  if (!read) {
    FreeProgramImage();
    console.Error("cannot read file: %s\n", path);
    return 13;
  }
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
