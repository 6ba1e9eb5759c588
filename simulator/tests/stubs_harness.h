// Calls of single library stubs for tests: a machine whose data memory is
// filled with a guard byte, a call frame built as PRE and SYSCALL build it, and
// the output of the stub captured.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/stub_tables.h"
#include "simulator/tests/vm_test_support.h"
#include "simulator/virtual_machine.h"

namespace drovin::test {

// An argument block, packed as the compiler packs it.
class Args {
 public:
  Args& Byte(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  Args& Word(uint16_t v) {
    return Byte(static_cast<uint8_t>(v)).Byte(static_cast<uint8_t>(v >> 8));
  }
  Args& Long(uint32_t v) {
    return Word(static_cast<uint16_t>(v)).Word(static_cast<uint16_t>(v >> 16));
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The stub of a SYSCALL number (0 to 140, 0x8000 to 0x803C).
inline NativeStub NativeStubOf(uint16_t number) {
  return number < 0x8000 ? NativeFunctionTable[number] : HighNativeFunctionTable[number & 0x7FFF];
}

class StubCall {
 public:
  // The caller's frame lies at kCallerFrame (its return address 0xFFFF ends a
  // call-stack walk); the call's result slot starts at kSlot.
  static constexpr uint16_t kCallerFrame = 0x0100;
  static constexpr uint16_t kSlot = 0x0200;
  // Bytes 0 to 15 are zero: an empty text at the null pointer.
  static constexpr uint16_t kNullArea = 16;

  explicit StubCall(std::string_view input = {}, uint8_t guard = 0xA5)
      : io(input), vm(nullptr, 0, io.console()) {
    vm.FillBlock(0, guard, 0x10000);
    vm.FillBlock(0, 0, kNullArea);
    vm.WriteWord(kCallerFrame, 0xFFFF);  // return address
    vm.WriteWord(kCallerFrame + 2, 0);   // saved PP
    vm.WriteWord(kCallerFrame + 4, 0);   // saved LP
    vm.LP = kCallerFrame + 6;
    vm.PC = 0x1234;
  }

  // Builds the frame of a native call: `reserved` result bytes, PRE's word r
  // and saved NP, the arguments; then what SYSCALL does (saved PP, PP = NP).
  void Frame(uint16_t reserved, const std::vector<uint8_t>& args = {}) {
    vm.SP = kSlot;
    vm.SP = static_cast<uint16_t>(vm.SP + reserved);
    vm.PushWord(reserved);
    vm.PushWord(0);
    vm.NP = vm.SP;
    vm.PushBlock(args.data(), args.size());
    vm.PushWord(vm.PP);
    vm.PP = vm.NP;
    before = Memory();
  }

  void Call(uint16_t number) { NativeStubOf(number)(vm); }

  // Frame and call in one.
  std::string Run(uint16_t number, uint16_t reserved, const Args& args = Args()) {
    Frame(reserved, args.bytes());
    Call(number);
    return io.Out();
  }

  std::vector<uint8_t> Memory() const {
    std::vector<uint8_t> bytes(0x10000);
    vm.ReadBlock(0, bytes.data(), bytes.size());
    return bytes;
  }

  // Addresses whose bytes changed since the frame was built, outside the null area.
  std::vector<int> Changed() const {
    const std::vector<uint8_t> now = Memory();
    std::vector<int> changed;
    for (int a = kNullArea; a < 0x10000; ++a) {
      if (now[a] != before[a]) changed.push_back(a);
    }
    return changed;
  }

  // The result slot: the `size` bytes below PRE's word r.
  std::vector<uint8_t> Slot(uint16_t size) const {
    std::vector<uint8_t> bytes(size);
    vm.ReadBlock(static_cast<uint16_t>(vm.PP - 4 - size), bytes.data(), size);
    return bytes;
  }
  uint32_t SlotValue(uint16_t size) const {
    uint32_t v = 0;
    const std::vector<uint8_t> bytes = Slot(size);
    for (uint16_t i = 0; i < size; ++i) v |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return v;
  }

  // Writes a zero-terminated text into data memory.
  void PutText(uint16_t address, std::string_view text) {
    vm.WriteBlock(address, text.data(), text.size());
    vm.WriteByte(static_cast<uint16_t>(address + text.size()), 0);
  }
  std::string TextAt(uint16_t address) const {
    std::string text;
    for (uint16_t a = address; vm.ReadByte(a) != 0 && text.size() < 0xFFFF; ++a) {
      text += static_cast<char>(vm.ReadByte(a));
    }
    return text;
  }

  ScriptedConsole io;
  VirtualMachine vm;
  std::vector<uint8_t> before;
};

}  // namespace drovin::test
