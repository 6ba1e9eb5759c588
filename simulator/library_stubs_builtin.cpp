// The builtins that compute: division, absolute values and the random
// generator. They have no call frame: operands come from the stack top and
// results go back there.
#include <cstdint>

#include "simulator/library_stubs.h"
#include "simulator/library_stubs_trace.h"
#include "simulator/virtual_machine.h"

namespace drovin::stubs {

namespace {

// The generator of rand and srand: the classic linear congruential sequence,
// seeded with 1 at program start, so every run and every host gives the same
// numbers.
uint32_t g_randomState = 1;

}  // namespace

// div: word a, word b -> quotient, remainder (quotient at the lower address).
// -32768 / -1 gives -32768, remainder 0, as the machine's DIV.
void div(VirtualMachine& vm) {
  TraceCall(vm, "div");
  const int16_t b = static_cast<int16_t>(vm.PopWord());
  const int16_t a = static_cast<int16_t>(vm.PopWord());
  if (b == 0) return vm.Fault("division by zero");
  vm.PushWord(static_cast<uint16_t>(int32_t{a} / b));
  vm.PushWord(static_cast<uint16_t>(int32_t{a} % b));
}

// ldiv: the same on longs; the long minimum by -1 gives the minimum, remainder 0.
void ldiv(VirtualMachine& vm) {
  TraceCall(vm, "ldiv");
  const int32_t b = static_cast<int32_t>(vm.PopLong());
  const int32_t a = static_cast<int32_t>(vm.PopLong());
  if (b == 0) return vm.Fault("division by zero");
  vm.PushLong(static_cast<uint32_t>(int64_t{a} / b));
  vm.PushLong(static_cast<uint32_t>(int64_t{a} % b));
}

// abs and labs: the minimum has no positive twin and stays as it is.
void abs(VirtualMachine& vm) {
  TraceCall(vm, "abs");
  const uint16_t x = vm.PopWord();
  vm.PushWord(static_cast<int16_t>(x) < 0 ? static_cast<uint16_t>(0u - x) : x);
}

void labs(VirtualMachine& vm) {
  TraceCall(vm, "labs");
  const uint32_t x = vm.PopLong();
  vm.PushLong(static_cast<int32_t>(x) < 0 ? 0u - x : x);
}

// rand: the next number, 0 to 32767.
void rand(VirtualMachine& vm) {
  TraceCall(vm, "rand");
  g_randomState = g_randomState * 214013u + 2531011u;
  vm.PushWord(static_cast<uint16_t>((g_randomState >> 16) & 0x7FFF));
}

// srand: seeds the generator with the unsigned word.
void srand(VirtualMachine& vm) {
  TraceCall(vm, "srand");
  g_randomState = vm.PopWord();
}

}  // namespace drovin::stubs
