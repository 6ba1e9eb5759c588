// The simulator program's steps: load and list a flash image, run its code,
// and the key prompt.
#pragma once

#include <cstdint>
#include <memory>

#include "simulator/console.h"

namespace drovin {

// The image file as far as the simulator uses it: its first ImageSize
// bytes, at most ImageCodeOffset and 64 KB of code. Code address 0 is at
// file offset ImageCodeOffset.
extern std::unique_ptr<uint8_t[]> ImageBuffer;
extern long ImageSize;
inline constexpr long ImageCodeOffset = 0x20000;

// Code of the loaded image: the bytes from ImageCodeOffset, at most 64 KB.
const uint8_t* ImageCode();
int ImageCodeSize();

// Reads the image file into ImageBuffer. Returns 0, or 11 when the file
// cannot be opened or is no regular file, 21 when memory runs out, 13 when
// it cannot be read (each after its message).
int ReadProgramImage(const char* path, Console& console);
// Reads the image file and lists its code; the results of ReadProgramImage.
int LoadProgramImage(const char* path, Console& console);
void FreeProgramImage();

// Runs the loaded code once on a fresh machine.
void RunProgram(Console& console);

// Prompts, drops the keys typed ahead and waits for one key.
void PressAnyKey(Console& console);

}  // namespace drovin
