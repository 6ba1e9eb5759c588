// The 16-bit stack machine that runs a program image.
//
// Code and data live in separate 64 KB spaces. Every code fetch and every data
// access wraps modulo 0x10000, byte by byte: nothing outside the two spaces is
// ever read or written, whatever the program does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "simulator/console.h"
#include "simulator/data_memory.h"
#include "simulator/fused_code.h"

namespace drovin {

// Why a run ended.
enum class RunEnd {
  Normal,      // return to 0xFFFF through the start-up frame
  EndAddress,  // reached 0xFFFE
  Stopped,     // a fault: illegal opcode, division by zero, unknown library call
  Quit,        // the user pressed Q
};

// Code addresses that end a run.
inline constexpr uint16_t kEndOfProgram = 0xFFFF;
inline constexpr uint16_t kEndAddress = 0xFFFE;
inline constexpr uint16_t kStopAddress = 0xFFF0;
// A stack pointer at or above this address draws the overflow warning.
inline constexpr uint16_t kStackLimit = 0xFFF0;

class VirtualMachine {
 public:
  // A machine over codeSize bytes of code (at most 0x10000 are used); the
  // machine keeps its own 64 KB copy, padded with 0xFF like erased flash.
  VirtualMachine(const uint8_t* code, int codeSize, Console& console);
  ~VirtualMachine();
  VirtualMachine(const VirtualMachine&) = delete;
  VirtualMachine& operator=(const VirtualMachine&) = delete;

  std::unique_ptr<uint8_t[]> Ram;  // data memory, 64 KB
  const uint8_t* Code;             // code address 0 of the padded code space
  int CodeSize;                    // code bytes loaded
  uint16_t PC = 0;                 // code address of the next instruction
  uint16_t SP = 0;                 // first free stack byte
  uint16_t LP = 0;                 // base of the running function's locals
  uint16_t PP = 0;                 // base of the running function's arguments
  uint16_t NP = 0;                 // base of the arguments of the call being prepared

  // Code address of the instruction being executed; a library stub that
  // reports a fault names it.
  uint16_t OpAddress = 0;

  Console& console;

  // Prints a line feed, clears the registers and runs until the run ends.
  RunEnd Start();
  // Runs from the current registers until the run ends; makes this machine
  // the current one. An instruction that moves SP past 0xFFFF ends the run
  // with "stack overflow at <its address>".
  RunEnd Run();
  // Executes one instruction, without the checks of the run loop (a stack
  // that moves past 0xFFFF still ends the run).
  void Step();

  // Ends the run from inside an instruction or a stub: prints
  // "<what> at <address of the instruction>\n" on the error stream.
  void Fault(const char* what);

  // Stack: a push stores at SP and raises it, a pop lowers SP and reads there.
  // A push that would move SP past 0xFFFF is left undone and ends the run.
  void PushByte(uint8_t value);
  void PushWord(uint16_t value);
  void PushLong(uint32_t value);
  void PushBlock(const void* bytes, std::size_t n);
  uint16_t PopWord();
  uint32_t PopLong();

  // Data memory, little-endian, wrapping at 0x10000.
  uint8_t ReadByte(uint16_t address) const { return Ram[address]; }
  uint16_t ReadWord(uint16_t address) const { return mem::Get16(Ram.get(), address); }
  uint32_t ReadLong(uint16_t address) const { return mem::Get32(Ram.get(), address); }
  void WriteByte(uint16_t address, uint8_t value) { Ram[address] = value; }
  void WriteWord(uint16_t address, uint16_t value) { mem::Put16(Ram.get(), address, value); }
  void WriteLong(uint16_t address, uint32_t value) { mem::Put32(Ram.get(), address, value); }
  // Block transfers between data memory and a host buffer (any length).
  void ReadBlock(uint16_t address, void* bytes, std::size_t n) const;
  void WriteBlock(uint16_t address, const void* bytes, std::size_t n);
  void FillBlock(uint16_t address, uint8_t value, std::size_t n);
  // Copies n bytes inside data memory as if through a temporary buffer, so
  // overlapping source and destination are safe.
  void CopyBlock(uint16_t to, uint16_t from, std::size_t n);

 private:
  enum class Mode { Fast, Careful, Step };
  // RunEnd, or HandOver: the other mode goes on from the registers.
  enum class Outcome { Normal, EndAddress, Stopped, Quit, HandOver };
  template <Mode kMode>
  Outcome Execute();
  // A push of n bytes would move SP past 0xFFFF: noted, and the push is not
  // made (the instruction that called the stub then ends the run).
  bool StackWouldWrap(std::size_t n);

  std::unique_ptr<uint8_t[]> codeSpace_;
  std::unique_ptr<uint8_t[]> scratch_;            // two 64 KB buffers for block moves
  std::unique_ptr<FusedCode> fused_;              // decoded at the first run
  std::unique_ptr<const void*[]> fusedHandlers_;  // the instruction bodies of its kinds
  // Keys are looked at once per this many instructions, not before every one.
  static constexpr uint32_t kKeyPollInterval = 4096;
  uint32_t pollCountdown_ = kKeyPollInterval;  // instructions until the next look
  bool stackWrapped_ = false;                  // a push by a library stub moved SP past 0xFFFF
};

// The machine of the running program.
extern VirtualMachine* CurrentMachine;

// Prints the chain of call frames of the current machine (of `vm`) without
// changing it. Ends on corrupt frames.
void DumpCallStack();
void DumpCallStack(const VirtualMachine& vm);

}  // namespace drovin
