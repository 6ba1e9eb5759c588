// What every library stub shares: its trace line, its output, the reading of
// its arguments from the call frame and the writing of its result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace drovin {

class VirtualMachine;

// Writes stub output (trace lines, serial text) to the machine's console.
void StubWrite(VirtualMachine& vm, std::string_view bytes);

// printf-style formatting into a byte string.
std::string StubFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints the trace line "drovin::<name>\n".
void TraceCall(VirtualMachine& vm, std::string_view name);

// The width of the result a native function writes into the caller's slot.
enum class ResultWidth : uint8_t { None = 0, Byte = 1, Word = 2, Long = 4 };

// Writes a native function's result into the result slot below the argument
// block. The caller reserved r bytes (the word at PP - 4); a result never takes
// more than those: a narrower slot gets the value's low bytes, as a conversion
// to the declared type would, and a slot of 0 bytes gets nothing.
void WriteResult(VirtualMachine& vm, ResultWidth width, uint32_t value);

// Reads the arguments of a native call one after the other from PP, each with
// its own size and no padding.
class StubArguments {
 public:
  explicit StubArguments(const VirtualMachine& vm);
  uint8_t Byte();
  uint16_t Word();
  int16_t Int() { return static_cast<int16_t>(Word()); }
  uint32_t Long();

 private:
  const VirtualMachine& vm_;
  uint16_t next_;
};

// The stub of every native function that only traces its call and returns 0.
void DefaultStub(VirtualMachine& vm, std::string_view name, ResultWidth width);

// The widest result a builtin leaves: a long.
inline constexpr uint16_t kLongestBuiltinResult = 4;

// The stub of every builtin that only traces its call, drops its operands
// (popBytes) and pushes a result of pushBytes zero bytes (at most a long); a
// push past 0xFFFF is left undone and ends the run, as for every push.
void BuiltinDefaultStub(VirtualMachine& vm, std::string_view name, uint16_t popBytes,
                        uint16_t pushBytes);

// A library function's name as a template argument, so that one generic stub
// serves every function of the tables that only traces and returns 0.
template <std::size_t N>
struct LibraryName {
  char text[N];
  constexpr LibraryName(const char (&name)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = name[i];
  }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

template <LibraryName Name, ResultWidth Width = ResultWidth::None>
void TracedStub(VirtualMachine& vm) {
  DefaultStub(vm, Name.view(), Width);
}

template <LibraryName Name, uint16_t PopBytes, uint16_t PushBytes>
void TracedBuiltin(VirtualMachine& vm) {
  static_assert(PushBytes <= kLongestBuiltinResult);
  BuiltinDefaultStub(vm, Name.view(), PopBytes, PushBytes);
}

}  // namespace drovin
