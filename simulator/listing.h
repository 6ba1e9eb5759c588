// The listing of a program's VM code, one entry per instruction.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace drovin {

class ProgramLister {
 public:
  // A lister over codeSize bytes at code (code address 0).
  ProgramLister(const uint8_t* code, int codeSize);

  // Prints "ProgSize = n" and the entries up to the code's end or the first
  // erased byte (0xFF).
  void ListProgram(std::FILE* out);

  // Writes the entry of the instruction at Position into line and moves
  // Position past the instruction and its operands.
  void FormatInstruction(std::string& line);

  const char* Mnemonics[256];  // opcodes 0 to 104; the others empty
  int Position = 0;

 private:
  // Code bytes as the machine sees them: past the loaded code, erased flash.
  uint8_t Byte(int at) const { return at >= 0 && at < codeSize_ ? code_[at] : 0xFF; }
  unsigned Word(int at) const { return Byte(at) | Byte(at + 1) << 8; }
  uint32_t Long(int at) const { return Word(at) | static_cast<uint32_t>(Word(at + 2)) << 16; }

  void FormatInlineBytes(std::string& line, int at, unsigned n) const;

  const uint8_t* code_;
  int codeSize_;
};

}  // namespace drovin
