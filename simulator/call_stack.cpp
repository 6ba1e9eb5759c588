#include "simulator/virtual_machine.h"

namespace drovin {

namespace {
// A sound chain cannot hold more frames than there are words of data memory;
// a walk that goes on longer is going round corrupt frames.
constexpr int kMaxFrames = 0x8000;
}  // namespace

void DumpCallStack(const VirtualMachine& vm) {
  uint16_t pc = vm.PC, pp = vm.PP, lp = vm.LP, sp = vm.SP;
  for (int frames = 0; frames < kMaxFrames; ++frames) {
    vm.console.Printf("\t%5d: (%04X) %04X \n", pc, pp, lp);
    if (lp < pp) {
      // A library function is running: its PP is the argument base that
      // SYSCALL set, the caller's PP lies just below the stack top.
      sp = static_cast<uint16_t>(sp - 2);
      pp = vm.ReadWord(sp);
    } else {
      pc = vm.ReadWord(static_cast<uint16_t>(lp - 6));
      pp = vm.ReadWord(static_cast<uint16_t>(lp - 4));
      lp = vm.ReadWord(static_cast<uint16_t>(lp - 2));
    }
    if (pc >= 0xFFF0) return;
  }
}

void DumpCallStack() {
  if (CurrentMachine) DumpCallStack(*CurrentMachine);
}

}  // namespace drovin
