/*
 * Sets up a machine's memories and gives library stubs their access to the stack and data memory.
 * The instruction loop keeps registers in locals, saves them before a stub and reloads them after
 * it, so a stub's changes to SP or PC take effect when it returns. A refused push only sets a
 * flag, which the loop tests at that point.
 */
#include "simulator/virtual_machine.h"

#include <algorithm>
#include <cstring>

namespace drovin {

// Set by Run, not by construction or Step, and still set after a run ends.
VirtualMachine* CurrentMachine = nullptr;

namespace {
// The code space carries a few bytes past its end that repeat its start, so
// that an operand fetched at 0xFFFF and beyond wraps without a check.
constexpr std::size_t kCodeMirror = 8;
}  // namespace

VirtualMachine::VirtualMachine(const uint8_t* code, int codeSize, Console& console)
    : Ram(new uint8_t[mem::kSize]()),
      CodeSize(std::clamp(codeSize, 0, static_cast<int>(mem::kSize))),
      console(console),
      codeSpace_(new uint8_t[mem::kSize + kCodeMirror]),
      scratch_(new uint8_t[2 * mem::kSize]) {
  uint8_t* space = codeSpace_.get();
  std::memset(space, 0xFF, mem::kSize);
  if (code && CodeSize > 0) std::memcpy(space, code, static_cast<std::size_t>(CodeSize));
  // Must follow the image copy: a word operand at 0xFFFF takes its second byte from here, which
  // has to equal code address 0.
  std::memcpy(space + mem::kSize, space, kCodeMirror);
  Code = space;
}

VirtualMachine::~VirtualMachine() {
  if (CurrentMachine == this) CurrentMachine = nullptr;
}

RunEnd VirtualMachine::Start() {
  console.Printf("\n");
  // Ram is not cleared, so a second start sees the data the last run left.
  PC = SP = LP = PP = NP = 0;
  return Run();
}

void VirtualMachine::Fault(const char* what) {
  console.Error("%s at %d\n", what, OpAddress);
  // The loop meets this address at its next check and ends the run as Stopped.
  PC = kStopAddress;
}

bool VirtualMachine::StackWouldWrap(std::size_t n) {
  // SP itself must stay within 16 bits: at 0xFFFE a byte fits, but a word is refused because SP
  // would become 0x10000.
  if (SP + n <= 0xFFFF) return false;
  stackWrapped_ = true;
  return true;
}

void VirtualMachine::PushByte(uint8_t value) {
  if (StackWouldWrap(1)) return;
  Ram[SP] = value;
  SP = static_cast<uint16_t>(SP + 1);
}

void VirtualMachine::PushWord(uint16_t value) {
  if (StackWouldWrap(2)) return;
  WriteWord(SP, value);
  SP = static_cast<uint16_t>(SP + 2);
}

void VirtualMachine::PushLong(uint32_t value) {
  if (StackWouldWrap(4)) return;
  WriteLong(SP, value);
  SP = static_cast<uint16_t>(SP + 4);
}

void VirtualMachine::PushBlock(const void* bytes, std::size_t n) {
  if (StackWouldWrap(n)) return;
  WriteBlock(SP, bytes, n);
  SP = static_cast<uint16_t>(SP + n);
}

uint16_t VirtualMachine::PopWord() {
  // There is no underflow check; from SP 1 this wraps to 0xFFFF.
  SP = static_cast<uint16_t>(SP - 2);
  return ReadWord(SP);
}

uint32_t VirtualMachine::PopLong() {
  SP = static_cast<uint16_t>(SP - 4);
  return ReadLong(SP);
}

void VirtualMachine::ReadBlock(uint16_t address, void* bytes, std::size_t n) const {
  mem::Read(Ram.get(), address, bytes, n);
}

void VirtualMachine::WriteBlock(uint16_t address, const void* bytes, std::size_t n) {
  mem::Write(Ram.get(), address, bytes, n);
}

void VirtualMachine::FillBlock(uint16_t address, uint8_t value, std::size_t n) {
  mem::Fill(Ram.get(), address, value, n);
}

void VirtualMachine::CopyBlock(uint16_t to, uint16_t from, std::size_t n) {
  // More than 64 KB cannot differ from its last 64 KB once wrapped.
  if (n > mem::kSize) {
    // For n = 0x10005 both addresses advance by 5 and 0x10000 bytes remain, which also keeps the
    // copy within scratch_.
    from = static_cast<uint16_t>(from + (n - mem::kSize));
    to = static_cast<uint16_t>(to + (n - mem::kSize));
    n = mem::kSize;
  }
  mem::Read(Ram.get(), from, scratch_.get(), n);
  mem::Write(Ram.get(), to, scratch_.get(), n);
}

}  // namespace drovin
