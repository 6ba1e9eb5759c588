// The builtins that compute: division, absolute values and the random
// generator. They have no call frame: operands come from the stack top and
// results go back there.
#include <cstdint>
#include <string_view>

#include "simulator/library_stubs.h"
#include "simulator/library_stubs_trace.h"
#include "simulator/virtual_machine.h"

namespace drovin::stubs {

namespace {

// The generator of rand and srand: the classic linear congruential sequence,
// seeded with 1 at program start, so every run and every host gives the same
// numbers.
uint32_t g_randomState = 1;

// Pops b and a (values of Signed, stack cells of Cell), pushes a / b and then
// a % b, worked out in the wider Wide so that the minimum by -1 does not
// overflow: it gives the minimum, remainder 0.
template <typename Signed, typename Wide, typename Cell>
void Divide(VirtualMachine& vm, std::string_view name, Cell (VirtualMachine::*pop)(),
            void (VirtualMachine::*push)(Cell)) {
  TraceCall(vm, name);
  const Signed b = static_cast<Signed>((vm.*pop)());
  const Signed a = static_cast<Signed>((vm.*pop)());
  if (b == 0) return vm.Fault("division by zero");
  (vm.*push)(static_cast<Cell>(Wide{a} / b));
  (vm.*push)(static_cast<Cell>(Wide{a} % b));
}

}  // namespace

// div: word a, word b -> quotient, remainder (quotient at the lower address).
// -32768 / -1 gives -32768, remainder 0, as the machine's DIV.
void div(VirtualMachine& vm) {
  Divide<int16_t, int32_t>(vm, "div", &VirtualMachine::PopWord, &VirtualMachine::PushWord);
}

// ldiv: the same on longs.
void ldiv(VirtualMachine& vm) {
  Divide<int32_t, int64_t>(vm, "ldiv", &VirtualMachine::PopLong, &VirtualMachine::PushLong);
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
