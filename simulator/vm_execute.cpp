// The instruction loop: one body per opcode, threaded dispatch.
//
// The registers live in locals while the loop runs (stores into data memory
// would otherwise force them to be reloaded after every write); they go back
// into the machine before a library stub runs and whenever the loop returns.
#include <cstring>

#include "compiler/vmisa/opcodes.h"
#include "simulator/stub_tables.h"
#include "simulator/virtual_machine.h"

namespace drovin {
namespace {

// Keys are looked at once per this many instructions, not before every one.
constexpr uint32_t kKeyPollInterval = 4096;


// The stub that a SYSCALL or SYSOP number names, or null when there is none.
NativeStub NativeStubFor(uint16_t number) {
  if (number < 0x8000) return number < kNativeCount ? NativeFunctionTable[number] : nullptr;
  const unsigned high = number & 0x7FFFu;
  return high < kHighNativeCount ? HighNativeFunctionTable[high] : nullptr;
}

NativeStub BuiltinStubFor(uint8_t number) {
  return number < kBuiltinCount ? BuiltinFunctionTable[number] : nullptr;
}

// Signed division of the machine's words and longs (the divisor is not 0);
// the most negative value divided by -1 gives itself, remainder 0.
inline uint16_t Div16(uint16_t a, uint16_t b) { return static_cast<uint16_t>(int32_t{int16_t(a)} / int16_t(b)); }
inline uint16_t Mod16(uint16_t a, uint16_t b) { return static_cast<uint16_t>(int32_t{int16_t(a)} % int16_t(b)); }
inline uint32_t Div32(uint32_t a, uint32_t b) { return static_cast<uint32_t>(int64_t{int32_t(a)} / int32_t(b)); }
inline uint32_t Mod32(uint32_t a, uint32_t b) { return static_cast<uint32_t>(int64_t{int32_t(a)} % int32_t(b)); }
inline uint16_t Truth(bool holds) { return holds ? 0xFFFF : 0; }

inline uint16_t CodeWord(const uint8_t* code, uint16_t at) {
  uint16_t v;
  std::memcpy(&v, code + at, 2);
  return v;
}
inline uint32_t CodeLong(const uint8_t* code, uint16_t at) {
  uint32_t v;
  std::memcpy(&v, code + at, 4);
  return v;
}

// Copies n inline code bytes at `at` to data address `to`, through buf.
void CopyInlineBytes(uint8_t* ram, uint16_t to, const uint8_t* code, uint16_t at, uint16_t n, uint8_t* buf) {
  for (uint32_t i = 0; i < n; ++i) buf[i] = code[uint16_t(at + i)];
  mem::Write(ram, to, buf, n);
}

// Data-to-data copy through a temporary buffer.
void CopyData(uint8_t* ram, uint16_t to, uint16_t from, uint16_t n, uint8_t* buf) {
  mem::Read(ram, from, buf, n);
  mem::Write(ram, to, buf, n);
}

}  // namespace

template <bool kSingleStep>
RunEnd VirtualMachine::Execute() {
  uint8_t* const ram = Ram.get();
  const uint8_t* const code = Code;
  uint8_t* const tmpA = scratch_.get();
  uint8_t* const tmpB = scratch_.get() + mem::kSize;
  uint16_t pc = PC, sp = SP, lp = LP, pp = PP, np = NP;
  uint32_t pollCountdown = kKeyPollInterval;
  RunEnd end = RunEnd::Normal;

  // Stack and operand primitives on the local registers. A pushed value is
  // computed before SP moves, since it may itself pop.
#define POP8() (sp = uint16_t(sp - 1), ram[sp])
#define POP16() (sp = uint16_t(sp - 2), mem::Get16(ram, sp))
#define POP32() (sp = uint16_t(sp - 4), mem::Get32(ram, sp))
#define PUSH8(value) { const uint8_t v_ = uint8_t(value); ram[sp] = v_; sp = uint16_t(sp + 1); }
#define PUSH16(value) { const uint16_t v_ = uint16_t(value); mem::Put16(ram, sp, v_); sp = uint16_t(sp + 2); }
#define PUSH32(value) { const uint32_t v_ = uint32_t(value); mem::Put32(ram, sp, v_); sp = uint16_t(sp + 4); }
  // Operands: the code space runs on past 0xFFFF by a few mirrored bytes.
#define FETCH8() (code[pc++])
#define FETCH16() (pc = uint16_t(pc + 2), CodeWord(code, uint16_t(pc - 2)))
#define FETCH32() (pc = uint16_t(pc + 4), CodeLong(code, uint16_t(pc - 4)))
#define COPY_INLINE(to, n) { const uint16_t to_ = (to); CopyInlineBytes(ram, to_, code, pc, n, tmpA); pc = uint16_t(pc + n); }
#define SAVE() (PC = pc, SP = sp, LP = lp, PP = pp, NP = np)
#define LOAD() (pc = PC, sp = SP, lp = LP, pp = PP, np = NP)

  static const void* const kDispatch[256] = {
#define OP(name) &&op_##name,
#define ILLEGAL4 &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal,
#define ILLEGAL16 ILLEGAL4 ILLEGAL4 ILLEGAL4 ILLEGAL4
      OP(LOADB) OP(STORB) OP(XCHGB) OP(CONSTB) OP(LIFTB) OP(DROPB)
      OP(LOAD) OP(STOR) OP(XCHG) OP(CONST) OP(LIFT) OP(DROP) OP(DUP)
      OP(LOADL) OP(STORL) OP(XCHGL) OP(CONSTL) OP(LIFTL) OP(DROPL) OP(DUPL)
      OP(LOADN) OP(STORN) OP(XCHGN) OP(CONSTN) OP(LIFTN) OP(DROPN)
      OP(INIT) OP(ZERO) OP(ENTER) OP(LEAVE) OP(PRE) OP(POST) OP(CALL) OP(SYSCALL)
      OP(SYSOP) OP(RET) OP(VALUE)
      OP(JMP) OP(JMPT) OP(JMPF) OP(JMPTBL)
      OP(GADDR) OP(PADDR) OP(LADDR) OP(CADDR) OP(FADDR)
      OP(ADD) OP(SUB) OP(MUL) OP(MULU) OP(DIV) OP(DIVU) OP(MOD) OP(MODU) OP(NEG)
      OP(NOT) OP(AND) OP(OR) OP(XOR) OP(SAR) OP(SHR) OP(SHL) OP(EQ) OP(NE) OP(LT)
      OP(GT) OP(LE) OP(GE) OP(LTU) OP(GTU) OP(LEU) OP(GEU)
      OP(SGNEX) OP(ZFILL) OP(TRUNC)
      OP(LADD) OP(LSUB) OP(LMUL) OP(LMULU) OP(LDIV) OP(LDIVU) OP(LMOD) OP(LMODU)
      OP(LNEG) OP(LNOT) OP(LAND) OP(LOR) OP(LXOR) OP(LSAR) OP(LSHR) OP(LSHL)
      OP(LEQ) OP(LNE) OP(LLT) OP(LGT) OP(LLE) OP(LGE) OP(LLTU) OP(LGTU) OP(LLEU)
      OP(LGEU)
      OP(LSGNEX) OP(LZFILL) OP(LTRUNC)
      OP(SPCHK)
      // 105 to 255 are not opcodes.
      ILLEGAL16 ILLEGAL16 ILLEGAL16 ILLEGAL16 ILLEGAL16 ILLEGAL16 ILLEGAL16 ILLEGAL16
      ILLEGAL16 ILLEGAL4 &&op_illegal, &&op_illegal, &&op_illegal,
#undef OP
#undef ILLEGAL4
#undef ILLEGAL16
  };
  static_assert(sizeof(kDispatch) / sizeof(kDispatch[0]) == 256);

  // After each instruction: one step ends here; a run goes through the run
  // loop's checks (only when something may need them) and on to the next.
#define vmcase(name) op_##name:
#define vmbreak                                                                       \
  if constexpr (kSingleStep) goto finish;                                             \
  if (((--pollCountdown == 0) | (sp >= kStackLimit) | (pc >= kStopAddress))) [[unlikely]] \
    goto run_checks;                                                                  \
  goto* kDispatch[code[pc++]];

  // Binary operators: pop b, pop a, push the result of the same width.
#define BINARY16(expr) { const uint16_t b = POP16(), a = POP16(); PUSH16(expr); }
#define BINARY32(expr) { const uint32_t b = POP32(), a = POP32(); PUSH32(expr); }
#define COMPARE32(expr) { const uint32_t b = POP32(), a = POP32(); PUSH16(Truth(expr)); }
#define DIVIDE16(expr) { const uint16_t b = POP16(), a = POP16(); if (b == 0) goto division_by_zero; PUSH16(expr); }
#define DIVIDE32(expr) { const uint32_t b = POP32(), a = POP32(); if (b == 0) goto division_by_zero; PUSH32(expr); }
  // Shifts: the count is the top word, only its low five bits count.
#define SHIFT16(expr) { const unsigned n = POP16() & 31u; const uint16_t a = POP16(); PUSH16(uint16_t(expr)); }
#define SHIFT32(expr) { const unsigned n = POP16() & 31u; const uint32_t a = POP32(); PUSH32(uint32_t(expr)); }

  if constexpr (!kSingleStep) goto run_checks;
  goto* kDispatch[code[pc++]];

  // Data access and constants.
  vmcase(LOADB) { const uint16_t a = POP16(); PUSH8(ram[a]); } vmbreak;
  vmcase(LOAD) { const uint16_t a = POP16(); PUSH16(mem::Get16(ram, a)); } vmbreak;
  vmcase(LOADL) { const uint16_t a = POP16(); PUSH32(mem::Get32(ram, a)); } vmbreak;
  vmcase(STORB) { const uint8_t v = POP8(); ram[POP16()] = v; } vmbreak;
  vmcase(STOR) { const uint16_t v = POP16(); mem::Put16(ram, POP16(), v); } vmbreak;
  vmcase(STORL) { const uint32_t v = POP32(); mem::Put32(ram, POP16(), v); } vmbreak;
  vmcase(XCHGB) { const uint8_t v = POP8(); const uint16_t a = POP16(); PUSH8(ram[a]); ram[a] = v; } vmbreak;
  vmcase(XCHG) { const uint16_t v = POP16(), a = POP16(); PUSH16(mem::Get16(ram, a)); mem::Put16(ram, a, v); } vmbreak;
  vmcase(XCHGL) { const uint32_t v = POP32(); const uint16_t a = POP16(); PUSH32(mem::Get32(ram, a)); mem::Put32(ram, a, v); } vmbreak;
  vmcase(LOADN) { const uint16_t n = FETCH16(), a = POP16(); CopyData(ram, sp, a, n, tmpA); sp = uint16_t(sp + n); } vmbreak;
  vmcase(STORN) {
    const uint16_t n = FETCH16(), v = uint16_t(sp - n), a = mem::Get16(ram, uint16_t(v - 2));
    CopyData(ram, a, v, n, tmpA); sp = uint16_t(v - 2);
  } vmbreak;
  vmcase(XCHGN) {
    const uint16_t n = FETCH16(), v = uint16_t(sp - n), a = mem::Get16(ram, uint16_t(v - 2));
    mem::Read(ram, v, tmpB, n); CopyData(ram, uint16_t(v - 2), a, n, tmpA); mem::Write(ram, a, tmpB, n);
    sp = uint16_t(sp - 2);
  } vmbreak;
  vmcase(INIT) { const uint16_t n = FETCH16(); COPY_INLINE(POP16(), n) } vmbreak;
  vmcase(ZERO) { const uint16_t n = FETCH16(); mem::Fill(ram, POP16(), 0, n); } vmbreak;
  vmcase(CONSTB) PUSH8(FETCH8()); vmbreak;
  vmcase(CONST) PUSH16(FETCH16()); vmbreak;
  vmcase(CONSTL) PUSH32(FETCH32()); vmbreak;
  vmcase(CONSTN) { const uint16_t n = FETCH16(); COPY_INLINE(sp, n) sp = uint16_t(sp + n); } vmbreak;
  vmcase(GADDR) PUSH16(FETCH16()); vmbreak;
  vmcase(CADDR) PUSH16(FETCH16()); vmbreak;
  vmcase(FADDR) PUSH32(FETCH32()); vmbreak;
  vmcase(PADDR) PUSH16(uint16_t(pp + FETCH16())); vmbreak;
  vmcase(LADDR) PUSH16(uint16_t(lp + FETCH16())); vmbreak;

  // Stack adjustment.
  vmcase(LIFTB) sp = uint16_t(sp + 1); vmbreak;
  vmcase(LIFT) sp = uint16_t(sp + 2); vmbreak;
  vmcase(LIFTL) sp = uint16_t(sp + 4); vmbreak;
  vmcase(LIFTN) sp = uint16_t(sp + FETCH16()); vmbreak;
  vmcase(DROPB) sp = uint16_t(sp - 1); vmbreak;
  vmcase(DROP) sp = uint16_t(sp - 2); vmbreak;
  vmcase(DROPL) sp = uint16_t(sp - 4); vmbreak;
  vmcase(DROPN) sp = uint16_t(sp - FETCH16()); vmbreak;
  vmcase(DUP) PUSH16(mem::Get16(ram, uint16_t(sp - 2))); vmbreak;
  vmcase(DUPL) PUSH32(mem::Get32(ram, uint16_t(sp - 4))); vmbreak;
  vmcase(SPCHK) vmbreak;

  // Calls and frames.
  vmcase(PRE) PUSH16(FETCH16()); PUSH16(np); np = sp; vmbreak;
  vmcase(CALL) { const uint16_t target = POP16(); PUSH16(pc); pc = target; PUSH16(pp); pp = np; } vmbreak;
  vmcase(ENTER) { const uint16_t n = FETCH16(); PUSH16(lp); lp = sp; sp = uint16_t(sp + n); } vmbreak;
  vmcase(VALUE) {
    const uint16_t r = mem::Get16(ram, uint16_t(pp - 4));
    sp = uint16_t(sp - r); CopyData(ram, uint16_t(pp - 4 - r), sp, r, tmpA);
  } vmbreak;
  vmcase(LEAVE) sp = uint16_t(lp - 2); lp = mem::Get16(ram, sp); vmbreak;
  vmcase(RET) pp = POP16(); pc = POP16(); vmbreak;
  vmcase(POST) sp = uint16_t(np - 2); np = mem::Get16(ram, sp); sp = uint16_t(sp - 2); vmbreak;
  vmcase(SYSCALL) {
    const uint16_t number = FETCH16();
    const NativeStub stub = NativeStubFor(number);
    OpAddress = uint16_t(pc - 3);
    if (!stub) { console.Error("illegal syscall %d at %d\n", number, OpAddress); goto stop; }
    PUSH16(pp); pp = np;
    SAVE(); stub(*this); LOAD();
    pp = POP16();
  } vmbreak;
  vmcase(SYSOP) {
    const uint8_t number = FETCH8();
    const NativeStub stub = BuiltinStubFor(number);
    OpAddress = uint16_t(pc - 2);
    if (!stub) { console.Error("illegal sysop %d at %d\n", number, OpAddress); goto stop; }
    SAVE(); stub(*this); LOAD();
  } vmbreak;

  // Jumps.
  vmcase(JMP) { const int16_t rel = int16_t(FETCH16()); pc = uint16_t(pc + rel); } vmbreak;
  vmcase(JMPT) { const int16_t rel = int16_t(FETCH16()); if (POP16() != 0) pc = uint16_t(pc + rel); } vmbreak;
  vmcase(JMPF) { const int16_t rel = int16_t(FETCH16()); if (POP16() == 0) pc = uint16_t(pc + rel); } vmbreak;
  vmcase(JMPTBL) {
    const uint16_t size = FETCH16(), key = POP16(), table = pc, tableEnd = uint16_t(pc + size);
    pc = tableEnd;
    for (uint32_t k = 0; k < size / 4u; ++k) {
      const uint16_t entry = uint16_t(table + 4 * k);
      if (CodeWord(code, entry) != key) continue;
      pc = uint16_t(tableEnd + int16_t(CodeWord(code, uint16_t(entry + 2))));
      break;
    }
  } vmbreak;

  // Word arithmetic.
  vmcase(ADD) BINARY16(a + b) vmbreak;
  vmcase(SUB) BINARY16(a - b) vmbreak;
  vmcase(MUL) BINARY16(uint32_t{a} * b) vmbreak;
  vmcase(MULU) BINARY16(uint32_t{a} * b) vmbreak;
  vmcase(DIV) DIVIDE16(Div16(a, b)) vmbreak;
  vmcase(DIVU) DIVIDE16(a / b) vmbreak;
  vmcase(MOD) DIVIDE16(Mod16(a, b)) vmbreak;
  vmcase(MODU) DIVIDE16(a % b) vmbreak;
  vmcase(NEG) PUSH16(uint16_t(-POP16())); vmbreak;
  vmcase(NOT) PUSH16(uint16_t(~POP16())); vmbreak;
  vmcase(AND) BINARY16(a & b) vmbreak;
  vmcase(OR) BINARY16(a | b) vmbreak;
  vmcase(XOR) BINARY16(a ^ b) vmbreak;
  vmcase(SAR) SHIFT16(int32_t{int16_t(a)} >> n) vmbreak;
  vmcase(SHR) SHIFT16(uint32_t{a} >> n) vmbreak;
  vmcase(SHL) SHIFT16(uint32_t{a} << n) vmbreak;
  vmcase(EQ) BINARY16(Truth(a == b)) vmbreak;
  vmcase(NE) BINARY16(Truth(a != b)) vmbreak;
  vmcase(LT) BINARY16(Truth(int16_t(a) < int16_t(b))) vmbreak;
  vmcase(GT) BINARY16(Truth(int16_t(a) > int16_t(b))) vmbreak;
  vmcase(LE) BINARY16(Truth(int16_t(a) <= int16_t(b))) vmbreak;
  vmcase(GE) BINARY16(Truth(int16_t(a) >= int16_t(b))) vmbreak;
  vmcase(LTU) BINARY16(Truth(a < b)) vmbreak;
  vmcase(GTU) BINARY16(Truth(a > b)) vmbreak;
  vmcase(LEU) BINARY16(Truth(a <= b)) vmbreak;
  vmcase(GEU) BINARY16(Truth(a >= b)) vmbreak;

  // Width conversions.
  vmcase(SGNEX) PUSH16(uint16_t(int8_t(POP8()))); vmbreak;
  vmcase(ZFILL) PUSH16(POP8()); vmbreak;
  vmcase(TRUNC) PUSH8(uint8_t(POP16())); vmbreak;
  vmcase(LSGNEX) PUSH32(uint32_t(int32_t{int16_t(POP16())})); vmbreak;
  vmcase(LZFILL) PUSH32(POP16()); vmbreak;
  vmcase(LTRUNC) PUSH16(uint16_t(POP32())); vmbreak;

  // Long arithmetic; comparisons leave a word.
  vmcase(LADD) BINARY32(a + b) vmbreak;
  vmcase(LSUB) BINARY32(a - b) vmbreak;
  vmcase(LMUL) BINARY32(a * b) vmbreak;
  vmcase(LMULU) BINARY32(a * b) vmbreak;
  vmcase(LDIV) DIVIDE32(Div32(a, b)) vmbreak;
  vmcase(LDIVU) DIVIDE32(a / b) vmbreak;
  vmcase(LMOD) DIVIDE32(Mod32(a, b)) vmbreak;
  vmcase(LMODU) DIVIDE32(a % b) vmbreak;
  vmcase(LNEG) PUSH32(0u - POP32()); vmbreak;
  vmcase(LNOT) PUSH32(~POP32()); vmbreak;
  vmcase(LAND) BINARY32(a & b) vmbreak;
  vmcase(LOR) BINARY32(a | b) vmbreak;
  vmcase(LXOR) BINARY32(a ^ b) vmbreak;
  vmcase(LSAR) SHIFT32(int32_t(a) >> n) vmbreak;
  vmcase(LSHR) SHIFT32(a >> n) vmbreak;
  vmcase(LSHL) SHIFT32(a << n) vmbreak;
  vmcase(LEQ) COMPARE32(a == b) vmbreak;
  vmcase(LNE) COMPARE32(a != b) vmbreak;
  vmcase(LLT) COMPARE32(int32_t(a) < int32_t(b)) vmbreak;
  vmcase(LGT) COMPARE32(int32_t(a) > int32_t(b)) vmbreak;
  vmcase(LLE) COMPARE32(int32_t(a) <= int32_t(b)) vmbreak;
  vmcase(LGE) COMPARE32(int32_t(a) >= int32_t(b)) vmbreak;
  vmcase(LLTU) COMPARE32(a < b) vmbreak;
  vmcase(LGTU) COMPARE32(a > b) vmbreak;
  vmcase(LLEU) COMPARE32(a <= b) vmbreak;
  vmcase(LGEU) COMPARE32(a >= b) vmbreak;

  // Faults: a message naming the instruction, then the run ends at 0xFFF0.
op_illegal:
  console.Error("illegal opcode %d at %d\n", code[uint16_t(pc - 1)], uint16_t(pc - 1));
  goto stop;
division_by_zero:
  // Division opcodes have no operand: the opcode is the byte before pc.
  console.Error("division by zero at %d\n", uint16_t(pc - 1));
stop:
  pc = kStopAddress;
  vmbreak;

  // The run loop's checks before an instruction: stack warning, end
  // addresses, and now and then the keyboard.
run_checks:
  if (sp >= kStackLimit) console.Error("stack overflow at %d\n", pc);
  if (pc == kEndOfProgram || pc == kEndAddress || pc == kStopAddress) {
    end = pc == kEndOfProgram ? RunEnd::Normal : pc == kEndAddress ? RunEnd::EndAddress : RunEnd::Stopped;
    goto finish;
  }
  if (pollCountdown == 0) {
    pollCountdown = kKeyPollInterval;
    SAVE();
    if (console.QuitKeyWaiting()) {
      end = RunEnd::Quit;
      goto finish;
    }
  }
  goto* kDispatch[code[pc++]];

finish:
  SAVE();
  return end;

#undef POP8
#undef POP16
#undef POP32
#undef PUSH8
#undef PUSH16
#undef PUSH32
#undef FETCH8
#undef FETCH16
#undef FETCH32
#undef COPY_INLINE
#undef SAVE
#undef LOAD
#undef vmcase
#undef vmbreak
#undef BINARY16
#undef BINARY32
#undef COMPARE32
#undef DIVIDE16
#undef DIVIDE32
#undef SHIFT16
#undef SHIFT32
}

RunEnd VirtualMachine::Run() {
  CurrentMachine = this;
  return Execute<false>();
}

void VirtualMachine::Step() { Execute<true>(); }

}  // namespace drovin
