// Trace lines, output, arguments and results shared by all library stubs.
#include "simulator/library_stubs_trace.h"

#include <cstdarg>
#include <cstdio>

#include "simulator/virtual_machine.h"

namespace drovin {

namespace {

// The word r that PRE stored: how many bytes the caller reserved for the result.
constexpr uint16_t kResultSizeOffset = 4;

}  // namespace

void StubWrite(VirtualMachine& vm, std::string_view bytes) { vm.console.Write(bytes); }

std::string StubFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so the second pass needs its own copy, taken before the first
  // starts.
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  // The extra byte is the string's own terminator, which vsnprintf overwrites with another zero. A
  // negative length, meaning a format error, leaves the text empty.
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

void TraceCall(VirtualMachine& vm, std::string_view name) {
  std::string line = "drovin::";
  line += name;
  line += '\n';
  StubWrite(vm, line);
}

void WriteResult(VirtualMachine& vm, ResultWidth width, uint32_t value) {
  const uint16_t sizeAddress = static_cast<uint16_t>(vm.PP - kResultSizeOffset);
  uint16_t size = static_cast<uint16_t>(width);
  const uint16_t reserved = vm.ReadWord(sizeAddress);
  // For example, a Word result 0x1234 with r = 1 is cut to one byte: only 0x34 is written, at PP -
  // 5. With r = 2 the slot starts at PP - 6 and holds 0x34, 0x12, low byte first.
  if (reserved < size) size = reserved;
  const uint16_t slot = static_cast<uint16_t>(sizeAddress - size);
  for (uint16_t i = 0; i < size; ++i) {
    vm.WriteByte(static_cast<uint16_t>(slot + i), static_cast<uint8_t>(value >> (8 * i)));
  }
}

// Reading starts at PP for every new object, and each call moves next_ on by the size it read, so
// a stub must ask for its arguments in their order in memory and with their exact widths.
StubArguments::StubArguments(const VirtualMachine& vm) : vm_(vm), next_(vm.PP) {}

uint8_t StubArguments::Byte() {
  const uint8_t value = vm_.ReadByte(next_);
  next_ = static_cast<uint16_t>(next_ + 1);
  return value;
}

uint16_t StubArguments::Word() {
  const uint16_t value = vm_.ReadWord(next_);
  next_ = static_cast<uint16_t>(next_ + 2);
  return value;
}

uint32_t StubArguments::Long() {
  const uint32_t value = vm_.ReadLong(next_);
  next_ = static_cast<uint16_t>(next_ + 4);
  return value;
}

void DefaultStub(VirtualMachine& vm, std::string_view name, ResultWidth width) {
  TraceCall(vm, name);
  WriteResult(vm, width, 0);
}

void BuiltinDefaultStub(VirtualMachine& vm, std::string_view name, uint16_t popBytes,
                        uint16_t pushBytes) {
  TraceCall(vm, name);
  // The operands go before the result is pushed; the stack grows upwards, so dropping them lowers
  // SP.
  vm.SP = static_cast<uint16_t>(vm.SP - popBytes);
  const uint8_t zeros[kLongestBuiltinResult] = {};
  // pushBytes must not exceed the size of zeros; TracedBuiltin checks this at compile time, a
  // direct caller has to keep to it.
  vm.PushBlock(zeros, pushBytes);
}

}  // namespace drovin
