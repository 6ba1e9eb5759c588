// Library stubs that print their arguments in the trace line and otherwise
// return 0 (or, for the SPI transfers, give back the byte they were handed).
#include "simulator/library_stubs.h"
#include "simulator/library_stubs_trace.h"

namespace drovin::stubs {

namespace {

// Message functions taking n byte arguments: "drovin::<name>(%u, ...)\n", result 0.
void TraceMessageCall(VirtualMachine& vm, const char* name, int byteCount) {
  StubArguments args(vm);
  std::string line = StubFormat("drovin::%s(", name);
  for (int i = 0; i < byteCount; ++i) { line += StubFormat(i == 0 ? "%u" : ", %u", args.Byte()); }
  line += ")\n";
  StubWrite(vm, line);
  WriteResult(vm, ResultWidth::Byte, 0);
}

// A byte argument: "drovin::<name>(<label>=%u)\n".
void TraceByteArgument(VirtualMachine& vm, const char* name, const char* label) {
  StubArguments args(vm);
  unsigned value = args.Byte();
  StubWrite(vm, StubFormat("drovin::%s(%s=%u)\n", name, label, value));
}

// A mask word: "drovin::<name>(mask=%04X)\n", result word 0.
void TraceMaskCall(VirtualMachine& vm, const char* name) {
  StubArguments args(vm);
  unsigned mask = args.Word();
  StubWrite(vm, StubFormat("drovin::%s(mask=%04X)\n", name, mask));
  WriteResult(vm, ResultWidth::Word, 0);
}

// SPI transfers give back the byte they were handed.
void EchoByte(VirtualMachine& vm, const char* name) {
  TraceCall(vm, name);
  StubArguments args(vm);
  WriteResult(vm, ResultWidth::Byte, args.Byte());
}

}  // namespace

void RecordMsg(VirtualMachine& vm) { TraceMessageCall(vm, "_RecordMsg", 3); }
void PlayMsg(VirtualMachine& vm) { TraceMessageCall(vm, "_PlayMsg", 3); }
void CopyMsg(VirtualMachine& vm) { TraceMessageCall(vm, "_CopyMsg", 2); }
void EraseMsg(VirtualMachine& vm) { TraceMessageCall(vm, "_EraseMsg", 1); }

void PlaySnd(VirtualMachine& vm) {
  StubArguments args(vm);
  unsigned index = args.Word();
  unsigned speechTable = args.Long();
  unsigned scale = args.Word();
  StubWrite(vm, StubFormat("drovin::_PlaySnd(index=%u, speechTable=%06X, scale=%u)\n", index,
                           speechTable, scale));
  WriteResult(vm, ResultWidth::Byte, 0);
}

void DelayMilliSecs(VirtualMachine& vm) { TraceByteArgument(vm, "_DelayMilliSecs", "msecs"); }
void DelaySecs(VirtualMachine& vm) { TraceByteArgument(vm, "_DelaySecs", "secs"); }

void GetInputWeak(VirtualMachine& vm) { TraceMaskCall(vm, "_GetInputWeak"); }
void GetInput(VirtualMachine& vm) { TraceMaskCall(vm, "_GetInput"); }

void SpiConfig(VirtualMachine& vm) { EchoByte(vm, "_SpiConfig"); }
void SpiXfer(VirtualMachine& vm) { EchoByte(vm, "_SpiXfer"); }

}  // namespace drovin::stubs
