// Library stubs that give the console a part to play: the serial line prints
// on it, keys stand for the module's inputs, its LEDs show as a line of text,
// and a typed number stands for a recognition result.
#include <cstdint>
#include <string>

#include "simulator/library_stubs.h"
#include "simulator/library_stubs_memory.h"
#include "simulator/library_stubs_number.h"
#include "simulator/library_stubs_trace.h"
#include "simulator/virtual_machine.h"

namespace drovin::stubs {

namespace {

// The LED line: the character after each LED's name shows its state.
constexpr char kLedTemplate[] = "G-  Y- Y2-  R- ";
static_assert(sizeof kLedTemplate - 1 == 15);

// Output bits 8 to 11 drive the LEDs, shown at these positions of the template.
struct LedBit {
  uint16_t bit;
  int position;
};
constexpr LedBit kLeds[] = {{0x100, 1}, {0x200, 5}, {0x400, 9}, {0x800, 13}};

// Input bits 0 to 3 and the keys that pull them low (E also pulls bit 0).
struct InputKey {
  char key;
  uint16_t bit;
};
constexpr InputKey kInputKeys[] = {{'A', 0x1}, {'B', 0x2}, {'C', 0x4}, {'D', 0x8}, {'E', 0x1}};
constexpr uint16_t kInputsIdle = 0x000F;  // active low: no key down

// Prints a one-byte or one-word argument after the trace line in the format.
void TraceAndPrint(VirtualMachine& vm, const char* name, const char* format, unsigned value) {
  TraceCall(vm, name);
  StubWrite(vm, StubFormat(format, value));
}

// Takes the keys waiting at the moment of the call, without waiting, up to the
// end of a line: a key that is waiting counts as held down. On a terminal that
// is what was typed (or auto-repeated) since the last look; scripted input gives
// one line per look.
std::string KeysHeldDown(Console& console) {
  std::string keys;
  for (int key; (key = console.PollKey()) >= 0;) {
    if (key == '\n' || key == '\r') break;
    keys += static_cast<char>(key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key);
  }
  return keys;
}

}  // namespace

void Crlf232(VirtualMachine& vm) {
  TraceCall(vm, "_Crlf232");
  StubWrite(vm, "\n");
}

void Put232(VirtualMachine& vm) {
  TraceCall(vm, "_Put232");
  const char character = static_cast<char>(StubArguments(vm).Byte());
  StubWrite(vm, std::string(1, character));
}

// Waits for a key and returns its code. Once the input has ended no key can
// come: the run stops rather than wait forever. A Q ends the run instead.
void Wait232(VirtualMachine& vm) {
  TraceCall(vm, "_Wait232");
  const int key = vm.console.ReadKey();
  if (key < 0 && vm.console.QuitKeyMet()) return;
  if (key < 0) return vm.Fault("end of input");
  WriteResult(vm, ResultWidth::Byte, static_cast<uint32_t>(key));
}

// The text is printed as it is: a "%" in it has no meaning.
void SendString232(VirtualMachine& vm) {
  const uint32_t pointer = StubArguments(vm).Long();
  StubWrite(vm, StubFormat("drovin::_SendString232(%li)\n",
                           static_cast<long>(static_cast<int32_t>(pointer))));
  StubWrite(vm, ReadText(vm, static_cast<uint16_t>(pointer)));
  WriteResult(vm, ResultWidth::Byte, 0);
}

void Send232H4(VirtualMachine& vm) {
  TraceAndPrint(vm, "_Send232H4", "%1.1X ", StubArguments(vm).Byte());
}
void Send232H8(VirtualMachine& vm) {
  TraceAndPrint(vm, "_Send232H8", "%2.2X ", StubArguments(vm).Byte());
}
void Send232D8(VirtualMachine& vm) {
  TraceAndPrint(vm, "_Send232D8", "%d ", StubArguments(vm).Byte());
}
void Send232H16Val(VirtualMachine& vm) {
  TraceAndPrint(vm, "_Send232H16Val", "%4.4X ", StubArguments(vm).Word());
}
void Send232D16(VirtualMachine& vm) {
  TraceAndPrint(vm, "_Send232D16", "%u ", StubArguments(vm).Word());
}

// PromptK2SRResult: the recognition result is typed as a decimal number and
// stored as two bytes at the result pointer, 0 and the number's low byte.
void K2SR(VirtualMachine& vm) {
  StubArguments args(vm);
  const unsigned acousticModel = args.Long();
  const unsigned grammar = args.Long();
  const unsigned knob = args.Byte();
  const unsigned timeout = args.Byte();
  const unsigned trailing = args.Byte();
  const uint16_t result = args.Word();
  StubWrite(vm, StubFormat("drovin::_K2SR(acousticModel=%06X, grammar=%06X, knob=%u, "
                           "timeout=%u, trailing=%u, pRes=%u)\n",
                           acousticModel, grammar, knob, timeout, trailing, result));
  StubWrite(vm, "> Result: ");
  std::string line;
  vm.console.ReadLine(line);
  const uint32_t number = ToUnsignedLong(ParseNumber(line, 10));
  vm.WriteByte(result, 0);
  vm.WriteByte(static_cast<uint16_t>(result + 1), static_cast<uint8_t>(number));
  WriteResult(vm, ResultWidth::Byte, 0);
}

// ReadInputKeys: the inputs are active low; a key held down clears its bit
// when the bit is in the mask.
void GetInputStrong(VirtualMachine& vm) {
  const uint16_t mask = StubArguments(vm).Word();
  StubWrite(vm, StubFormat("drovin::_GetInputStrong(mask=%04X)\n", mask));
  uint16_t inputs = kInputsIdle;
  for (char key : KeysHeldDown(vm.console)) {
    for (const InputKey& input : kInputKeys) {
      if (input.key == key && (mask & input.bit)) inputs &= static_cast<uint16_t>(~input.bit);
    }
  }
  WriteResult(vm, ResultWidth::Word, inputs & mask);
}

// ShowOutputLeds: "-" for a lit LED bit that is set, "!" for one that is clear.
void SetOutput(VirtualMachine& vm) {
  StubArguments args(vm);
  const uint16_t mask = args.Word();
  const uint16_t value = args.Word();
  StubWrite(vm, StubFormat("drovin::_SetOutput(mask=%04X, value=%04X)\n", mask, value));
  std::string leds = kLedTemplate;
  bool anyLed = false;
  for (const LedBit& led : kLeds) {
    if (!(mask & led.bit)) continue;
    anyLed = true;
    leds[led.position] = (value & led.bit) ? '-' : '!';
  }
  if (anyLed) StubWrite(vm, "LEDs : " + leds + "\n");
}

}  // namespace drovin::stubs
