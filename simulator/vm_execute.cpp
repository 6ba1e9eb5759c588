// The instruction loop: one body per opcode, threaded dispatch.
//
// A run alternates between two modes. The fast mode dispatches over the fused
// code (fused_code.h) and checks the stack only after an instruction; it
// hands over to the careful mode when the stack leaves the fast zone (near
// the top of data memory, or so near its bottom that a pop could wrap past
// address 0), at an end address, or before an instruction that would take
// the stack out of that zone: one that grows it by a count from its operand,
// a fused return whose frame would pass through the warning's zone. The
// careful mode runs the instructions one by one as they stand, with every
// check of the run loop (the overflow warning, the end addresses, a stack
// that moves past 0xFFFF), and hands back once the stack is in the fast zone
// again. A single step is the careful mode's body for one instruction.
//
// The registers live in locals while the loop runs (stores into data memory
// would otherwise force them to be reloaded after every write); they go back
// into the machine before a library stub runs and whenever the loop returns.
#include <cstring>

#include "compiler/vmisa/opcodes.h"
#include "simulator/fused_code.h"
#include "simulator/stub_tables.h"
#include "simulator/virtual_machine.h"

namespace drovin {
namespace {

// The fast mode runs while the stack pointer lies in the fast zone, from
// kLowStackMargin to below kSafeStackLimit. No fused form nor fixed-size
// instruction started there reaches the overflow warning's zone, and none
// pops below address 0 (they pop at most 8 bytes before a push), so none
// needs the checks of a push.
constexpr uint16_t kSafeStackLimit = kStackLimit - 0x40;
constexpr uint16_t kLowStackMargin = 8;

static_assert((kLowStackMargin & (kLowStackMargin - 1)) == 0, "tested by a mask");

// Two tests rather than one of a difference, which would hold one more
// register across the instruction bodies.
inline bool OutsideFastZone(uint16_t sp) {
  return ((sp & uint16_t(~(kLowStackMargin - 1))) == 0) | (sp >= kSafeStackLimit);
}

inline bool InWarningZone(uint16_t sp) { return sp >= kStackLimit; }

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
inline uint16_t Div16(uint16_t a, uint16_t b) {
  return static_cast<uint16_t>(int32_t{int16_t(a)} / int16_t(b));
}
inline uint16_t Mod16(uint16_t a, uint16_t b) {
  return static_cast<uint16_t>(int32_t{int16_t(a)} % int16_t(b));
}
inline uint32_t Div32(uint32_t a, uint32_t b) {
  return static_cast<uint32_t>(int64_t{int32_t(a)} / int32_t(b));
}
inline uint32_t Mod32(uint32_t a, uint32_t b) {
  return static_cast<uint32_t>(int64_t{int32_t(a)} % int32_t(b));
}
inline uint16_t Truth(bool holds) { return holds ? 0xFFFF : 0; }

// The long binary operators: b is the top operand, a the one below; a
// division's b is not 0; a shift takes its count from b (low five bits).
template <vm::Opcode kOp>
inline uint32_t Binary32(uint32_t a, uint32_t b) {
  const unsigned n = b & 31u;
  switch (kOp) {
    case vm::LADD: return a + b;
    case vm::LSUB: return a - b;
    case vm::LMUL:
    case vm::LMULU: return a * b;
    case vm::LAND: return a & b;
    case vm::LOR: return a | b;
    case vm::LXOR: return a ^ b;
    case vm::LDIV: return Div32(a, b);
    case vm::LDIVU: return a / b;
    case vm::LMOD: return Mod32(a, b);
    case vm::LMODU: return a % b;
    case vm::LSAR: return uint32_t(int32_t(a) >> n);
    case vm::LSHR: return a >> n;
    case vm::LSHL: return a << n;
    default: return 0;
  }
}

// The word binary operators: b is the top word, a the one below; a
// division's b is not 0; a shift takes its count from b (low five bits) and
// shifts a as 32 bits.
template <vm::Opcode kOp>
inline uint16_t Binary16(uint16_t a, uint16_t b) {
  const unsigned n = b & 31u;
  switch (kOp) {
    case vm::DIV: return Div16(a, b);
    case vm::DIVU: return uint16_t(a / b);
    case vm::MOD: return Mod16(a, b);
    case vm::MODU: return uint16_t(a % b);
    case vm::ADD: return uint16_t(a + b);
    case vm::SUB: return uint16_t(a - b);
    case vm::MUL:
    case vm::MULU: return uint16_t(uint32_t{a} * b);
    case vm::AND: return a & b;
    case vm::OR: return a | b;
    case vm::XOR: return a ^ b;
    case vm::SAR: return uint16_t(int32_t{int16_t(a)} >> n);
    case vm::SHR: return uint16_t(uint32_t{a} >> n);
    case vm::SHL: return uint16_t(uint32_t{a} << n);
    case vm::EQ: return Truth(a == b);
    case vm::NE: return Truth(a != b);
    case vm::LT: return Truth(int16_t(a) < int16_t(b));
    case vm::GT: return Truth(int16_t(a) > int16_t(b));
    case vm::LE: return Truth(int16_t(a) <= int16_t(b));
    case vm::GE: return Truth(int16_t(a) >= int16_t(b));
    case vm::LTU: return Truth(a < b);
    case vm::GTU: return Truth(a > b);
    case vm::LEU: return Truth(a <= b);
    case vm::GEU: return Truth(a >= b);
    default: return 0;
  }
}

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
void CopyInlineBytes(uint8_t* ram, uint16_t to, const uint8_t* code, uint16_t at, uint16_t n,
                     uint8_t* buf) {
  for (uint32_t i = 0; i < n; ++i) buf[i] = code[uint16_t(at + i)];
  mem::Write(ram, to, buf, n);
}

// Data-to-data copy through a temporary buffer.
void CopyData(uint8_t* ram, uint16_t to, uint16_t from, uint16_t n, uint8_t* buf) {
  mem::Read(ram, from, buf, n);
  mem::Write(ram, to, buf, n);
}

}  // namespace

template <VirtualMachine::Mode kMode>
VirtualMachine::Outcome VirtualMachine::Execute() {
  constexpr bool kFast = kMode == Mode::Fast;
  constexpr bool kStep = kMode == Mode::Step;
  uint8_t* const ram = Ram.get();
  const uint8_t* const code = Code;
  const uint16_t* const kinds = kFast ? fused_->Kinds() : nullptr;
  const FusedOperands* const operands = kFast ? fused_->Operands() : nullptr;
  uint8_t* const tmpA = scratch_.get();
  uint8_t* const tmpB = scratch_.get() + mem::kSize;
  uint16_t pc = PC, sp = SP, lp = LP, pp = PP, np = NP;
  uint16_t at = pc, opSp = sp;  // address and stack pointer of the instruction being run
  bool stepped = false;         // the careful mode has run an instruction
  uint32_t pollCountdown = pollCountdown_;
  Outcome end = Outcome::Normal;

  // Stack growth: past 0xFFFF is an overflow that ends the run. The fast mode
  // never runs near the top; a count taken from an operand sends it to the
  // careful mode when it would reach the warning's zone.
#define GROW(n)                                        \
  if constexpr (!kFast) {                              \
    if (uint32_t{sp} + (n) > 0xFFFFu) goto stack_wrap; \
  }
#define GROW_BY_OPERAND(n)                                     \
  if constexpr (kFast) {                                       \
    if (uint32_t{sp} + (n) >= kSafeStackLimit) goto hand_over; \
  } else {                                                     \
    GROW(n)                                                    \
  }
  // Stack and operand primitives on the local registers. A pushed value is
  // computed before SP moves, since it may itself pop.
#define POP8() (sp = uint16_t(sp - 1), ram[sp])
#define POP16() (sp = uint16_t(sp - 2), mem::Get16(ram, sp))
#define POP32() (sp = uint16_t(sp - 4), mem::Get32(ram, sp))
#define PUSH8(value)                   \
  {                                    \
    const uint8_t v_ = uint8_t(value); \
    GROW(1) ram[sp] = v_;              \
    sp = uint16_t(sp + 1);             \
  }
#define PUSH16(value)                    \
  {                                      \
    const uint16_t v_ = uint16_t(value); \
    GROW(2) mem::Put16(ram, sp, v_);     \
    sp = uint16_t(sp + 2);               \
  }
#define PUSH32(value)                    \
  {                                      \
    const uint32_t v_ = uint32_t(value); \
    GROW(4) mem::Put32(ram, sp, v_);     \
    sp = uint16_t(sp + 4);               \
  }
  // Operands: the code space runs on past 0xFFFF by a few mirrored bytes.
#define FETCH8() (code[pc++])
#define FETCH16() (pc = uint16_t(pc + 2), CodeWord(code, uint16_t(pc - 2)))
#define FETCH32() (pc = uint16_t(pc + 4), CodeLong(code, uint16_t(pc - 4)))
#define COPY_INLINE(to, n)                        \
  {                                               \
    const uint16_t to_ = (to);                    \
    CopyInlineBytes(ram, to_, code, pc, n, tmpA); \
    pc = uint16_t(pc + n);                        \
  }
#define SAVE() (PC = pc, SP = sp, LP = lp, PP = pp, NP = np)
#define LOAD() (pc = PC, sp = SP, lp = LP, pp = PP, np = NP)
  // The body of a byte that may be no opcode.
#define PLAIN_BODY(byte) (vm::IsOpcode(byte) ? kOpcodeBodies[byte] : &&op_illegal)
#define DISPATCH()                             \
  {                                            \
    at = pc, opSp = sp, pc = uint16_t(pc + 1); \
    if constexpr (kFast)                       \
      goto* handlers[at];                      \
    else                                       \
      goto* PLAIN_BODY(code[at]);              \
  }

#define OPCODE_LABELS                                                                              \
  OP(LOADB), OP(STORB), OP(XCHGB), OP(CONSTB), OP(LIFTB), OP(DROPB), OP(LOAD), OP(STOR), OP(XCHG), \
      OP(CONST), OP(LIFT), OP(DROP), OP(DUP), OP(LOADL), OP(STORL), OP(XCHGL), OP(CONSTL),         \
      OP(LIFTL), OP(DROPL), OP(DUPL), OP(LOADN), OP(STORN), OP(XCHGN), OP(CONSTN), OP(LIFTN),      \
      OP(DROPN), OP(INIT), OP(ZERO), OP(ENTER), OP(LEAVE), OP(PRE), OP(POST), OP(CALL),            \
      OP(SYSCALL), OP(SYSOP), OP(RET), OP(VALUE), OP(JMP), OP(JMPT), OP(JMPF), OP(JMPTBL),         \
      OP(GADDR), OP(PADDR), OP(LADDR), OP(CADDR), OP(FADDR), OP(ADD), OP(SUB), OP(MUL), OP(MULU),  \
      OP(DIV), OP(DIVU), OP(MOD), OP(MODU), OP(NEG), OP(NOT), OP(AND), OP(OR), OP(XOR), OP(SAR),   \
      OP(SHR), OP(SHL), OP(EQ), OP(NE), OP(LT), OP(GT), OP(LE), OP(GE), OP(LTU), OP(GTU), OP(LEU), \
      OP(GEU), OP(SGNEX), OP(ZFILL), OP(TRUNC), OP(LADD), OP(LSUB), OP(LMUL), OP(LMULU), OP(LDIV), \
      OP(LDIVU), OP(LMOD), OP(LMODU), OP(LNEG), OP(LNOT), OP(LAND), OP(LOR), OP(LXOR), OP(LSAR),   \
      OP(LSHR), OP(LSHL), OP(LEQ), OP(LNE), OP(LLT), OP(LGT), OP(LLE), OP(LGE), OP(LLTU),          \
      OP(LGTU), OP(LLEU), OP(LGEU), OP(LSGNEX), OP(LZFILL), OP(LTRUNC), OP(SPCHK)
#define OP(name) &&op_##name
  // The instructions as they stand.
  static const void* const kOpcodeBodies[] = {OPCODE_LABELS};
  static_assert(sizeof(kOpcodeBodies) / sizeof(kOpcodeBodies[0]) == vm::kOpcodeCount);
  // The fused code's kinds.
  static const void* const kFusedDispatch[] = {
      OPCODE_LABELS,
      &&op_illegal,
      &&op_end,
      &&kPushLocal_body,
      &&kPushParam_body,
      &&kPushGlobal_body,
      &&kPushLocalLong_body,
      &&kPushParamLong_body,
      &&kIncrementLocal_body,
      &&kAddLocalToLocal_body,
      &&kAddLoad_body,
      &&kAddStore_body,
      &&kJump_body,
      &&kBranchIfFalse_body,
      &&kPushWord_body,
      &&kPushLocalAddress_body,
      &&kPushParamAddress_body,
      &&kScaleAdd_body,
      &&kScaleAddLoad_body,
      &&kAddressPlusLocal_body,
      &&kStoreByteConstant_body,
      &&kCallDirect_body,
      &&kLeaveReturn_body,
      &&kPushWordLocal_body,
      &&kGlobalElement_body,
      &&kLocalAddressLocal_body,
      &&kIncrementGlobal_body,
      &&kLiftPre_body,
      &&kPre_body,
      &&kValueReturn_body,
      &&kStoreByteElement_body,
      &&kPushLong_body,
      &&kLocalAddressLocalLong_body,
      &&kCallEnter_body,
      &&kLocalAddressValue_body,
      &&kParamAddressValue_body,
      &&kLocalAddressLongValue_body,
      &&kStoreLocalConstant_body,
      &&kGlobalElementAddress_body,
      &&kGlobalElementStore_body,
      &&kStoreLocal_body,
      &&kByteElementBranch_body,
#define KIND_LABEL(op) &&kConst##op##_body,
      DROVIN_FUSED_BINARY(KIND_LABEL)
#undef KIND_LABEL
#define KIND_LABEL(op) &&kLocal##op##_body,
      DROVIN_FUSED_BINARY(KIND_LABEL)
#undef KIND_LABEL
#define KIND_LABEL(op) &&kConstStore##op##_body,
      DROVIN_FUSED_BINARY(KIND_LABEL)
#undef KIND_LABEL
#define KIND_LABEL(op) &&kConstLocal##op##_body,
      DROVIN_FUSED_BINARY(KIND_LABEL)
#undef KIND_LABEL
#define KIND_LABEL(op) &&kLocalConst##op##_body,
      DROVIN_FUSED_BINARY(KIND_LABEL)
#undef KIND_LABEL
#define KIND_LABEL(op) &&kParamConst##op##_body,
      DROVIN_FUSED_BINARY(KIND_LABEL)
#undef KIND_LABEL
#define KIND_LABEL(op) &&kAddressLocalConst##op##_body,
      DROVIN_FUSED_BINARY(KIND_LABEL)
#undef KIND_LABEL
#define KIND_LABEL(op) &&kAssignLocalConst##op##_body,
      DROVIN_FUSED_BINARY(KIND_LABEL)
#undef KIND_LABEL
#define KIND_LABEL(op) &&kConstLong##op##_body,
      DROVIN_FUSED_LONG_CONSTANT(KIND_LABEL)
#undef KIND_LABEL
#define KIND_LABEL(op) &&kConstLongStore##op##_body,
      DROVIN_FUSED_LONG_CONSTANT(KIND_LABEL)
#undef KIND_LABEL
#define KIND_LABEL(op) &&kLongStore##op##_body,
      DROVIN_FUSED_LONG(KIND_LABEL)
#undef KIND_LABEL
#define KIND_LABEL(op) &&kConstShift##op##_body,
      DROVIN_FUSED_LONG_SHIFT(KIND_LABEL)
#undef KIND_LABEL
#define KIND_LABEL(op) &&kLocalLongConst##op##_body,
      DROVIN_FUSED_LONG_CONSTANT(KIND_LABEL)
#undef KIND_LABEL
#define KIND_LABEL(op) &&kLocalLongShift##op##_body,
      DROVIN_FUSED_LONG_SHIFT(KIND_LABEL)
#undef KIND_LABEL
#define KIND_LABEL(op) &&kBranch##op##_body,
      DROVIN_FUSED_BRANCH(KIND_LABEL)
#undef KIND_LABEL
#define KIND_LABEL(op) &&kConstBranch##op##_body,
      DROVIN_FUSED_BRANCH(KIND_LABEL)
#undef KIND_LABEL
#define KIND_LABEL(op) &&kLocalConstBranch##op##_body,
      DROVIN_FUSED_BRANCH(KIND_LABEL)
#undef KIND_LABEL
#define KIND_LABEL(op) &&kParamConstBranch##op##_body,
      DROVIN_FUSED_BRANCH(KIND_LABEL)
#undef KIND_LABEL
#define KIND_LABEL(op) &&kIncrementBranch##op##_body,
      DROVIN_FUSED_BRANCH(KIND_LABEL)
#undef KIND_LABEL
#define KIND_LABEL(op) &&kAddLocalBranch##op##_body,
      DROVIN_FUSED_BRANCH(KIND_LABEL)
#undef KIND_LABEL
#define KIND_LABEL(op) &&kPostLocal##op##_body,
      DROVIN_FUSED_STEP(KIND_LABEL)
#undef KIND_LABEL
#define KIND_LABEL(op) &&kPostParam##op##_body,
      DROVIN_FUSED_STEP(KIND_LABEL)
#undef KIND_LABEL
  };
  static_assert(sizeof(kFusedDispatch) / sizeof(kFusedDispatch[0]) == kKindCount);
#undef OP
#undef OPCODE_LABELS
  // The fast mode jumps straight to the body of each code address's kind.
  if (kFast && !fusedHandlers_) {
    fusedHandlers_.reset(new const void*[mem::kSize]);
    for (std::size_t a = 0; a < mem::kSize; ++a) fusedHandlers_[a] = kFusedDispatch[kinds[a]];
  }
  const void* const* const handlers = fusedHandlers_.get();

  // After each instruction: one step ends here; the fast mode goes through
  // the run loop's checks only when something may need them, the careful
  // mode before every instruction.
#define vmcase(name) op_##name:
#define vmbreak                                                             \
  if constexpr (kStep) goto finish;                                         \
  if (((--pollCountdown == 0) | OutsideFastZone(sp) | !kFast)) [[unlikely]] \
    goto run_checks;                                                        \
  DISPATCH()

  // Binary operators: pop b, pop a, push the result of the same width.
#define BINARY16(expr)                       \
  {                                          \
    const uint16_t b = POP16(), a = POP16(); \
    PUSH16(expr);                            \
  }
#define BINARY32(expr)                       \
  {                                          \
    const uint32_t b = POP32(), a = POP32(); \
    PUSH32(expr);                            \
  }
#define COMPARE32(expr)                      \
  {                                          \
    const uint32_t b = POP32(), a = POP32(); \
    PUSH16(Truth(expr));                     \
  }
#define DIVIDE16(expr)                       \
  {                                          \
    const uint16_t b = POP16(), a = POP16(); \
    if (b == 0) goto division_by_zero;       \
    PUSH16(expr);                            \
  }
#define DIVIDE32(expr)                       \
  {                                          \
    const uint32_t b = POP32(), a = POP32(); \
    if (b == 0) goto division_by_zero;       \
    PUSH32(expr);                            \
  }
  // Shifts: the count is the top word, only its low five bits count.
#define SHIFT32(expr)                 \
  {                                   \
    const unsigned n = POP16() & 31u; \
    const uint32_t a = POP32();       \
    PUSH32(uint32_t(expr));           \
  }

  if constexpr (!kStep) goto run_checks;
  DISPATCH()

  // Data access and constants.
  vmcase(LOADB) {
    const uint16_t a = POP16();
    PUSH8(ram[a]);
  }
  vmbreak;
  vmcase(LOAD) {
    const uint16_t a = POP16();
    PUSH16(mem::Get16(ram, a));
  }
  vmbreak;
  vmcase(LOADL) {
    const uint16_t a = POP16();
    PUSH32(mem::Get32(ram, a));
  }
  vmbreak;
  vmcase(STORB) {
    const uint8_t v = POP8();
    ram[POP16()] = v;
  }
  vmbreak;
  vmcase(STOR) {
    const uint16_t v = POP16();
    mem::Put16(ram, POP16(), v);
  }
  vmbreak;
  vmcase(STORL) {
    const uint32_t v = POP32();
    mem::Put32(ram, POP16(), v);
  }
  vmbreak;
  vmcase(XCHGB) {
    const uint8_t v = POP8();
    const uint16_t a = POP16();
    PUSH8(ram[a]);
    ram[a] = v;
  }
  vmbreak;
  vmcase(XCHG) {
    const uint16_t v = POP16(), a = POP16();
    PUSH16(mem::Get16(ram, a));
    mem::Put16(ram, a, v);
  }
  vmbreak;
  vmcase(XCHGL) {
    const uint32_t v = POP32();
    const uint16_t a = POP16();
    PUSH32(mem::Get32(ram, a));
    mem::Put32(ram, a, v);
  }
  vmbreak;
  vmcase(LOADN) {
    const uint16_t n = FETCH16(), a = POP16();
    GROW_BY_OPERAND(n)
    CopyData(ram, sp, a, n, tmpA);
    sp = uint16_t(sp + n);
  }
  vmbreak;
  vmcase(STORN) {
    const uint16_t n = FETCH16(), v = uint16_t(sp - n), a = mem::Get16(ram, uint16_t(v - 2));
    CopyData(ram, a, v, n, tmpA);
    sp = uint16_t(v - 2);
  }
  vmbreak;
  vmcase(XCHGN) {
    const uint16_t n = FETCH16(), v = uint16_t(sp - n), a = mem::Get16(ram, uint16_t(v - 2));
    mem::Read(ram, v, tmpB, n);
    CopyData(ram, uint16_t(v - 2), a, n, tmpA);
    mem::Write(ram, a, tmpB, n);
    sp = uint16_t(sp - 2);
  }
  vmbreak;
  vmcase(INIT) {
    const uint16_t n = FETCH16();
    COPY_INLINE(POP16(), n)
  }
  vmbreak;
  vmcase(ZERO) {
    const uint16_t n = FETCH16();
    mem::Fill(ram, POP16(), 0, n);
  }
  vmbreak;
  vmcase(CONSTB) PUSH8(FETCH8());
  vmbreak;
  vmcase(CONST) PUSH16(FETCH16());
  vmbreak;
  vmcase(CONSTL) PUSH32(FETCH32());
  vmbreak;
  vmcase(CONSTN) {
    const uint16_t n = FETCH16();
    GROW_BY_OPERAND(n) COPY_INLINE(sp, n) sp = uint16_t(sp + n);
  }
  vmbreak;
  vmcase(GADDR) PUSH16(FETCH16());
  vmbreak;
  vmcase(CADDR) PUSH16(FETCH16());
  vmbreak;
  vmcase(FADDR) PUSH32(FETCH32());
  vmbreak;
  vmcase(PADDR) PUSH16(uint16_t(pp + FETCH16()));
  vmbreak;
  vmcase(LADDR) PUSH16(uint16_t(lp + FETCH16()));
  vmbreak;

  // Stack adjustment.
  vmcase(LIFTB) GROW(1) sp = uint16_t(sp + 1);
  vmbreak;
  vmcase(LIFT) GROW(2) sp = uint16_t(sp + 2);
  vmbreak;
  vmcase(LIFTL) GROW(4) sp = uint16_t(sp + 4);
  vmbreak;
  vmcase(LIFTN) {
    const uint16_t n = FETCH16();
    GROW_BY_OPERAND(n) sp = uint16_t(sp + n);
  }
  vmbreak;
  vmcase(DROPB) sp = uint16_t(sp - 1);
  vmbreak;
  vmcase(DROP) sp = uint16_t(sp - 2);
  vmbreak;
  vmcase(DROPL) sp = uint16_t(sp - 4);
  vmbreak;
  vmcase(DROPN) sp = uint16_t(sp - FETCH16());
  vmbreak;
  vmcase(DUP) PUSH16(mem::Get16(ram, uint16_t(sp - 2)));
  vmbreak;
  vmcase(DUPL) PUSH32(mem::Get32(ram, uint16_t(sp - 4)));
  vmbreak;
  vmcase(SPCHK) vmbreak;

  // Calls and frames.
  vmcase(PRE) PUSH16(FETCH16());
  PUSH16(np);
  np = sp;
  vmbreak;
  vmcase(CALL) {
    const uint16_t target = POP16();
    PUSH16(pc);
    pc = target;
    PUSH16(pp);
    pp = np;
  }
  vmbreak;
  vmcase(ENTER) {
    const uint16_t n = FETCH16();
    GROW_BY_OPERAND(2u + n)
    PUSH16(lp);
    lp = sp;
    sp = uint16_t(sp + n);
  }
  vmbreak;
  vmcase(VALUE) {
    const uint16_t r = mem::Get16(ram, uint16_t(pp - 4));
    sp = uint16_t(sp - r);
    CopyData(ram, uint16_t(pp - 4 - r), sp, r, tmpA);
  }
  vmbreak;
  vmcase(LEAVE) sp = uint16_t(lp - 2);
  lp = mem::Get16(ram, sp);
  vmbreak;
  vmcase(RET) pp = POP16();
  pc = POP16();
  vmbreak;
  vmcase(POST) sp = uint16_t(np - 2);
  np = mem::Get16(ram, sp);
  sp = uint16_t(sp - 2);
  vmbreak;
  // Library calls: an unknown number is a fault; the stub runs on the
  // machine's registers. A native function that met the Q among the keys
  // it read ends the run at once: the program gets no further.
#define STUB_OR_FAULT(stub, what, number)                            \
  OpAddress = at;                                                    \
  if (!stub) {                                                       \
    console.Error("illegal " what " %d at %d\n", number, OpAddress); \
    goto stop;                                                       \
  }
#define RUN_STUB(stub)   \
  SAVE();                \
  stackWrapped_ = false; \
  stub(*this);           \
  LOAD();                \
  if (stackWrapped_) goto stack_wrap;
  vmcase(SYSCALL) {
    const uint16_t number = FETCH16();
    const NativeStub stub = NativeStubFor(number);
    STUB_OR_FAULT(stub, "syscall", number)
    PUSH16(pp);
    pp = np;
    RUN_STUB(stub)
    pp = POP16();
    if (console.QuitKeyMet()) goto quit_key;
  }
  vmbreak;
  vmcase(SYSOP) {
    const uint8_t number = FETCH8();
    const NativeStub stub = BuiltinStubFor(number);
    STUB_OR_FAULT(stub, "sysop", number)
    RUN_STUB(stub)
  }
  vmbreak;
#undef STUB_OR_FAULT
#undef RUN_STUB

  // Jumps.
  vmcase(JMP) {
    const int16_t rel = int16_t(FETCH16());
    pc = uint16_t(pc + rel);
  }
  vmbreak;
  vmcase(JMPT) {
    const int16_t rel = int16_t(FETCH16());
    if (POP16() != 0) pc = uint16_t(pc + rel);
  }
  vmbreak;
  vmcase(JMPF) {
    const int16_t rel = int16_t(FETCH16());
    if (POP16() == 0) pc = uint16_t(pc + rel);
  }
  vmbreak;
  vmcase(JMPTBL) {
    const uint16_t size = FETCH16(), key = POP16(), table = pc, tableEnd = uint16_t(pc + size);
    pc = tableEnd;
    for (uint32_t k = 0; k < size / 4u; ++k) {
      const uint16_t entry = uint16_t(table + 4 * k);
      if (CodeWord(code, entry) != key) continue;
      pc = uint16_t(tableEnd + int16_t(CodeWord(code, uint16_t(entry + 2))));
      break;
    }
  }
  vmbreak;

  // Divisions and the unary operators of a width (W: empty for words, L for
  // longs).
#define DIVISIONS_AND_UNARY(W, bits)                                     \
  vmcase(W##DIV) DIVIDE##bits(Binary##bits<vm::W##DIV>(a, b)) vmbreak;   \
  vmcase(W##DIVU) DIVIDE##bits(Binary##bits<vm::W##DIVU>(a, b)) vmbreak; \
  vmcase(W##MOD) DIVIDE##bits(Binary##bits<vm::W##MOD>(a, b)) vmbreak;   \
  vmcase(W##MODU) DIVIDE##bits(Binary##bits<vm::W##MODU>(a, b)) vmbreak; \
  vmcase(W##NEG) PUSH##bits(0u - POP##bits());                           \
  vmbreak;                                                               \
  vmcase(W##NOT) PUSH##bits(~POP##bits());                               \
  vmbreak;

  // Word arithmetic.
#define WORD_OPERATOR(op) vmcase(op) BINARY16(Binary16<vm::op>(a, b)) vmbreak;
  DROVIN_FUSED_BINARY(WORD_OPERATOR)
#undef WORD_OPERATOR
  DIVISIONS_AND_UNARY(, 16)

  // Width conversions.
  vmcase(SGNEX) PUSH16(uint16_t(int8_t(POP8())));
  vmbreak;
  vmcase(ZFILL) PUSH16(POP8());
  vmbreak;
  vmcase(TRUNC) PUSH8(uint8_t(POP16()));
  vmbreak;
  vmcase(LSGNEX) PUSH32(uint32_t(int32_t{int16_t(POP16())}));
  vmbreak;
  vmcase(LZFILL) PUSH32(POP16());
  vmbreak;
  vmcase(LTRUNC) PUSH16(uint16_t(POP32()));
  vmbreak;

  // Long arithmetic; comparisons leave a word.
#define LONG_OPERATOR(op) vmcase(op) BINARY32(Binary32<vm::op>(a, b)) vmbreak;
  DROVIN_FUSED_LONG(LONG_OPERATOR)
#undef LONG_OPERATOR
  DIVISIONS_AND_UNARY(L, 32)
#undef DIVISIONS_AND_UNARY
#define LONG_SHIFT(op) vmcase(op) SHIFT32(Binary32<vm::op>(a, n)) vmbreak;
  DROVIN_FUSED_LONG_SHIFT(LONG_SHIFT)
#undef LONG_SHIFT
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

  // Fused forms (fast mode only). Each writes the bytes its instructions
  // leave above the stack, in their order, and reads after those writes; a
  // byte that is written again before anything reads it is written once.
  {
#define FUSED(kind)                      \
  kind##_body : {                        \
    constexpr FusedKind kBodyKind = kind; \
    [[maybe_unused]] const FusedOperands& o = operands[at]
    // After a transfer of control: every check (a loop always has one, so the
    // keys are still looked at). After a form that moves the stack: the stack
    // check. After a form that leaves SP as it was: none. Which kinds end in
    // a transfer is EndsInTransfer's list (fused_code.h), which the decoder
    // follows too; a body that ends otherwise does not compile.
#define END_FUSED(next_pc)                                           \
  static_assert(EndsInTransfer(kBodyKind), "not a transfer kind"); \
  pc = (next_pc);                                                    \
  }                                                                  \
  vmbreak
#define END_MOVED(next_pc)                                       \
  static_assert(!EndsInTransfer(kBodyKind), "a transfer kind"); \
  pc = (next_pc);                                                \
  }                                                              \
  if (OutsideFastZone(sp)) [[unlikely]]                          \
    goto run_checks;                                             \
  DISPATCH()
#define END_KEPT(next_pc)                                        \
  static_assert(!EndsInTransfer(kBodyKind), "a transfer kind"); \
  pc = (next_pc);                                                \
  }                                                              \
  DISPATCH()
#define PUT16(address, value) mem::Put16(ram, uint16_t(address), value)
#define PUT32(address, value) mem::Put32(ram, uint16_t(address), value)
#define GET16(address) mem::Get16(ram, uint16_t(address))
#define GET32(address) mem::Get32(ram, uint16_t(address))

    // A word or long loaded from a local, a parameter or a global: the
    // address is pushed, then replaced by the value. Pushed after the address
    // itself, it is the start of a compound assignment.
#define PUSH_LOADED(address, size) \
  const uint16_t a = (address);    \
  PUT16(sp, a);                    \
  if constexpr (size == 2)         \
    PUT16(sp, GET16(a));           \
  else                             \
    PUT32(sp, GET32(a));           \
  sp = uint16_t(sp + size)
#define LOADED(label, address, size) \
  FUSED(label);                      \
  PUSH_LOADED(address, size);        \
  END_MOVED(o.next)
#define ADDRESS_AND_LOADED(label, address, size) \
  FUSED(label);                                  \
  PUT16(sp, address);                            \
  sp = uint16_t(sp + 2);                         \
  PUSH_LOADED(address, size);                    \
  END_MOVED(o.next)
    LOADED(kPushLocal, lp + o.a, 2);
    LOADED(kPushParam, pp + o.a, 2);
    LOADED(kPushGlobal, o.a, 2);
    LOADED(kPushLocalLong, lp + o.a, 4);
    LOADED(kPushParamLong, pp + o.a, 4);
    ADDRESS_AND_LOADED(kLocalAddressValue, lp + o.a, 2);
    ADDRESS_AND_LOADED(kParamAddressValue, pp + o.a, 2);
    ADDRESS_AND_LOADED(kLocalAddressLongValue, lp + o.a, 4);
#undef ADDRESS_AND_LOADED
#undef LOADED
#undef PUSH_LOADED

    // A variable stepped by a constant; SP ends as it was.
#define INCREMENT(address)                       \
  const uint16_t a = (address);                  \
  PUT16(sp, a);                                  \
  PUT16(sp + 2, a);                              \
  const uint16_t sum = uint16_t(GET16(a) + o.c); \
  PUT16(sp + 4, o.c);                            \
  PUT16(sp + 2, sum);                            \
  PUT16(a, sum)
    FUSED(kIncrementLocal);
    INCREMENT(lp + o.a);
    END_KEPT(o.next);
    FUSED(kIncrementGlobal);
    INCREMENT(o.a);
    END_KEPT(o.next);

    // Local b added to local a; SP ends as it was.
#define ADD_LOCAL_TO_LOCAL()                                     \
  const uint16_t a = uint16_t(lp + o.a), b = uint16_t(lp + o.b); \
  PUT16(sp, a);                                                  \
  PUT16(sp + 2, a);                                              \
  const uint16_t augend = GET16(a);                              \
  PUT16(sp + 2, augend);                                         \
  PUT16(sp + 4, b);                                              \
  const uint16_t addend = GET16(b);                              \
  PUT16(sp + 4, addend);                                         \
  PUT16(sp + 2, augend + addend);                                \
  PUT16(a, augend + addend)
    FUSED(kAddLocalToLocal);
    ADD_LOCAL_TO_LOCAL();
    END_KEPT(o.next);
    FUSED(kAddLoad);
    const uint16_t b = POP16(), a = uint16_t(POP16() + b);
    PUT16(sp, a);
    PUT16(sp, GET16(a));
    sp = uint16_t(sp + 2);
    END_MOVED(o.next);
    FUSED(kAddStore);
    const uint16_t b = POP16(), sum = uint16_t(POP16() + b);
    PUT16(sp, sum);
    PUT16(POP16(), sum);
    END_MOVED(o.next);
    FUSED(kJump);
    END_FUSED(o.target);
    FUSED(kPushWord);
    PUT16(sp, o.a);
    sp = uint16_t(sp + 2);
    END_MOVED(o.next);
    FUSED(kPushLocalAddress);
    PUT16(sp, lp + o.a);
    sp = uint16_t(sp + 2);
    END_MOVED(o.next);
    FUSED(kPushParamAddress);
    PUT16(sp, pp + o.a);
    sp = uint16_t(sp + 2);
    END_MOVED(o.next);
    FUSED(kStoreLocalConstant);
    const uint16_t a = uint16_t(lp + o.a);
    PUT16(sp, a);
    PUT16(sp + 2, o.c);
    PUT16(a, o.c);
    END_KEPT(o.next);

    // An element's address from a scaled index: SHL then ADD below the top.
#define SCALE_ADD()                                              \
  PUT16(sp, o.c);                                                \
  const uint16_t scaled = Binary16<vm::SHL>(GET16(sp - 2), o.c); \
  PUT16(sp - 2, scaled);                                         \
  sp = uint16_t(sp - 2);                                         \
  const uint16_t top = uint16_t(sp - 2), element = uint16_t(GET16(top) + scaled)
    FUSED(kScaleAdd);
    SCALE_ADD();
    PUT16(top, element);
    END_MOVED(o.next);
    FUSED(kScaleAddLoad);
    SCALE_ADD();
    PUT16(top, element);
    PUT16(top, GET16(element));
    END_MOVED(o.next);
#undef SCALE_ADD
    // Global address a plus local b: the address of a char element.
#define ADDRESS_PLUS_LOCAL()                                \
  const uint16_t a = uint16_t(lp + o.b);                    \
  PUT16(sp, o.a);                                           \
  PUT16(sp + 2, a);                                         \
  const uint16_t x = GET16(a), element = uint16_t(o.a + x); \
  PUT16(sp + 2, x);                                         \
  PUT16(sp, element)
    FUSED(kAddressPlusLocal);
    ADDRESS_PLUS_LOCAL();
    sp = uint16_t(sp + 2);
    END_MOVED(o.next);
#define PUSH_TWO(first)                  \
  const uint16_t a = uint16_t(lp + o.b); \
  PUT16(sp, first);                      \
  PUT16(sp + 2, a);                      \
  PUT16(sp + 2, GET16(a));               \
  sp = uint16_t(sp + 4)
    FUSED(kPushWordLocal);
    PUSH_TWO(o.a);
    END_MOVED(o.next);
    FUSED(kLocalAddressLocal);
    PUSH_TWO(lp + o.a);
    END_MOVED(o.next);
#undef PUSH_TWO
    FUSED(kLiftPre);
    sp = uint16_t(sp + o.b);
    PUT16(sp, o.c);
    PUT16(sp + 2, np);
    sp = uint16_t(sp + 4);
    np = sp;
    END_MOVED(o.next);
    FUSED(kPre);
    PUT16(sp, o.c);
    PUT16(sp + 2, np);
    sp = uint16_t(sp + 4);
    np = sp;
    END_MOVED(o.next);
    // A stack that would pass through the warning's zone between the three
    // instructions (a corrupt frame, a corrupt result size) is left to the
    // careful mode, which warns before each of them.
    FUSED(kValueReturn);
    const uint16_t r = GET16(pp - 4);
    if (InWarningZone(uint16_t(sp - r)) | InWarningZone(uint16_t(lp - 2))) goto hand_over;
    sp = uint16_t(sp - r);
    CopyData(ram, uint16_t(pp - 4 - r), sp, r, tmpA);
    sp = uint16_t(lp - 2);
    lp = GET16(sp);
    pp = POP16();
    END_FUSED(POP16());
    // The address of global array a's element at local b plus d (shifted
    // by c): the offset's constant is overwritten by the shift's before
    // anything reads it.
#define GLOBAL_ELEMENT_ADDRESS()                                            \
  const uint16_t a = uint16_t(lp + o.b);                                    \
  PUT16(sp, o.a);                                                           \
  PUT16(sp + 2, a);                                                         \
  const uint16_t scaled = Binary16<vm::SHL>(uint16_t(GET16(a) + o.d), o.c); \
  PUT16(sp + 4, o.c);                                                       \
  PUT16(sp + 2, scaled);                                                    \
  const uint16_t element = uint16_t(o.a + scaled);                          \
  PUT16(sp, element)
    FUSED(kGlobalElement);
    GLOBAL_ELEMENT_ADDRESS();
    PUT16(sp, GET16(element));
    sp = uint16_t(sp + 2);
    END_MOVED(o.next);
    // A value loaded from `from`, which replaced its address at the stack
    // top, stored at the address below it.
#define LOADED_AND_STORED(from)       \
  const uint16_t value = GET16(from); \
  PUT16(sp, value);                   \
  sp = uint16_t(sp - 2);              \
  PUT16(GET16(sp), value)
    FUSED(kGlobalElementStore);
    GLOBAL_ELEMENT_ADDRESS();
    LOADED_AND_STORED(element);
    END_MOVED(o.next);
    // Local a stored at the address below it.
    FUSED(kStoreLocal);
    const uint16_t a = uint16_t(lp + o.a);
    PUT16(sp, a);
    LOADED_AND_STORED(a);
    END_MOVED(o.next);
#undef LOADED_AND_STORED
    FUSED(kGlobalElementAddress);
    GLOBAL_ELEMENT_ADDRESS();
    sp = uint16_t(sp + 2);
    END_MOVED(o.next);
#undef GLOBAL_ELEMENT_ADDRESS
    FUSED(kStoreByteElement);
    ADDRESS_PLUS_LOCAL();
    ram[uint16_t(sp + 2)] = uint8_t(o.c);
    ram[element] = uint8_t(o.c);
    END_KEPT(o.next);
    // A char element of a global array tested: its value, sign-extended,
    // decides the branch; SP ends as it was.
    FUSED(kByteElementBranch);
    ADDRESS_PLUS_LOCAL();
    const uint16_t value = uint16_t(int8_t(ram[element]));
    PUT16(sp, value);
    END_FUSED(value == 0 ? o.target : o.next);
#undef ADDRESS_PLUS_LOCAL
    FUSED(kPushLong);
    PUT32(sp, uint32_t{o.b} << 16 | o.a);
    sp = uint16_t(sp + 4);
    END_MOVED(o.next);
    FUSED(kLocalAddressLocalLong);
    const uint16_t b = uint16_t(lp + o.b);
    PUT16(sp, lp + o.a);
    PUT16(sp + 2, b);
    PUT32(sp + 2, GET32(b));
    sp = uint16_t(sp + 6);
    END_MOVED(o.next);
    FUSED(kCallEnter);
    if (uint32_t{sp} + 6u + o.b >= kSafeStackLimit) goto hand_over;
    PUT16(sp, o.next);
    PUT16(sp + 2, pp);
    pp = np;
    PUT16(sp + 4, lp);
    lp = uint16_t(sp + 6);
    sp = uint16_t(lp + o.b);
    END_FUSED(o.target);
    FUSED(kStoreByteConstant);
    ram[sp] = uint8_t(o.c);
    sp = uint16_t(sp - 2);
    ram[GET16(sp)] = uint8_t(o.c);
    END_MOVED(o.next);
    FUSED(kCallDirect);
    PUT16(sp, o.next);
    PUT16(sp + 2, pp);
    sp = uint16_t(sp + 4);
    pp = np;
    END_FUSED(o.a);
    // The same between LEAVE and RET.
    FUSED(kLeaveReturn);
    if (InWarningZone(uint16_t(lp - 2))) goto hand_over;
    sp = uint16_t(lp - 2);
    lp = GET16(sp);
    pp = POP16();
    END_FUSED(POP16());
    FUSED(kBranchIfFalse);
    END_FUSED(POP16() == 0 ? o.target : o.next);

    // Long operators with a constant, the long (b << 16 | a), as right
    // operand, and with the result stored.
#define CONSTANT_LONG(op)                                  \
  const uint32_t b = uint32_t{o.b} << 16 | o.a;            \
  PUT32(sp, b);                                            \
  const uint16_t top = uint16_t(sp - 4);                   \
  const uint32_t result = Binary32<vm::op>(GET32(top), b); \
  PUT32(top, result)
#define KIND_BODY(op)              \
  FUSED(kConstLong##op);       \
  CONSTANT_LONG(op);               \
  END_KEPT(o.next);                \
  FUSED(kConstLongStore##op); \
  CONSTANT_LONG(op);               \
  sp = uint16_t(sp - 6);           \
  PUT32(GET16(sp), result);        \
  END_MOVED(o.next);
    DROVIN_FUSED_LONG_CONSTANT(KIND_BODY)
#undef KIND_BODY
#undef CONSTANT_LONG
#define KIND_BODY(op)                                                \
  FUSED(kLongStore##op);                                            \
  const uint32_t b = POP32(), result = Binary32<vm::op>(POP32(), b); \
  PUT32(sp, result);                                                 \
  sp = uint16_t(sp - 2);                                             \
  PUT32(GET16(sp), result);                                          \
  END_MOVED(o.next);
    DROVIN_FUSED_LONG(KIND_BODY)
#undef KIND_BODY
#define KIND_BODY(op)                            \
  FUSED(kConstShift##op);                    \
  PUT16(sp, o.c);                                \
  const uint16_t top = uint16_t(sp - 4);         \
  PUT32(top, Binary32<vm::op>(GET32(top), o.c)); \
  END_KEPT(o.next);
    DROVIN_FUSED_LONG_SHIFT(KIND_BODY)
#undef KIND_BODY
    // A long local and a right operand: the result is left where the local's
    // value was.
#define LOCAL_LONG_OPERATOR(op, right, bits) \
  const uint16_t a = uint16_t(lp + o.a);     \
  PUT16(sp, a);                              \
  const uint32_t x = GET32(a);               \
  PUT##bits(sp + 4, right);                  \
  PUT32(sp, Binary32<vm::op>(x, right));     \
  sp = uint16_t(sp + 4)
#define KIND_BODY(op)                                     \
  FUSED(kLocalLongConst##op);                        \
  LOCAL_LONG_OPERATOR(op, uint32_t{o.b} << 16 | o.c, 32); \
  END_MOVED(o.next);
    DROVIN_FUSED_LONG_CONSTANT(KIND_BODY)
#undef KIND_BODY
#define KIND_BODY(op)               \
  FUSED(kLocalLongShift##op);     \
  LOCAL_LONG_OPERATOR(op, o.c, 16); \
  END_MOVED(o.next);
    DROVIN_FUSED_LONG_SHIFT(KIND_BODY)
#undef KIND_BODY
#undef LOCAL_LONG_OPERATOR

    // Word operators with a constant or a local as right operand. A
    // variable's value and a constant: the result is left where the value
    // was.
#define VARIABLE_OP_CONSTANT(op, address, constant)      \
  const uint16_t variable = (address);                   \
  PUT16(sp, variable);                                   \
  const uint16_t x = GET16(variable);                    \
  PUT16(sp + 2, constant);                               \
  const uint16_t result = Binary16<vm::op>(x, constant); \
  PUT16(sp, result)
#define ADDRESS_LOCAL_CONSTANT(op)                  \
  const uint16_t b = uint16_t(lp + o.b);            \
  PUT16(sp, lp + o.a);                              \
  PUT16(sp + 2, b);                                 \
  const uint16_t x = GET16(b);                      \
  PUT16(sp + 4, o.c);                               \
  const uint16_t result = Binary16<vm::op>(x, o.c); \
  PUT16(sp + 2, result)
#define KIND_BODY(op)                                           \
  FUSED(kConst##op);                                         \
  PUT16(sp, o.c);                                               \
  const uint16_t a = uint16_t(sp - 2);                          \
  PUT16(a, Binary16<vm::op>(GET16(a), o.c));                    \
  END_KEPT(o.next);                                             \
  FUSED(kLocal##op);                                            \
  const uint16_t a = uint16_t(lp + o.a);                        \
  PUT16(sp, a);                                                 \
  const uint16_t b = GET16(a);                                  \
  PUT16(sp, b);                                                 \
  const uint16_t top = uint16_t(sp - 2);                        \
  PUT16(top, Binary16<vm::op>(GET16(top), b));                  \
  END_KEPT(o.next);                                             \
  FUSED(kConstLocal##op);                                   \
  PUT16(sp, o.c);                                               \
  const uint16_t a = uint16_t(lp + o.b);                        \
  PUT16(sp + 2, a);                                             \
  const uint16_t x = GET16(a);                                  \
  PUT16(sp + 2, x);                                             \
  PUT16(sp, Binary16<vm::op>(o.c, x));                          \
  sp = uint16_t(sp + 2);                                        \
  END_MOVED(o.next);                                            \
  FUSED(kLocalConst##op);                                   \
  VARIABLE_OP_CONSTANT(op, lp + o.a, o.c);                      \
  sp = uint16_t(sp + 2);                                        \
  END_MOVED(o.next);                                            \
  FUSED(kParamConst##op);                                   \
  VARIABLE_OP_CONSTANT(op, pp + o.a, o.c);                      \
  sp = uint16_t(sp + 2);                                        \
  END_MOVED(o.next);                                            \
  FUSED(kConstStore##op);                                   \
  PUT16(sp, o.c);                                               \
  const uint16_t result = Binary16<vm::op>(GET16(sp - 2), o.c); \
  PUT16(sp - 2, result);                                        \
  sp = uint16_t(sp - 4);                                        \
  PUT16(GET16(sp), result);                                     \
  END_MOVED(o.next);                                            \
  FUSED(kAddressLocalConst##op);                           \
  ADDRESS_LOCAL_CONSTANT(op);                                   \
  sp = uint16_t(sp + 4);                                        \
  END_MOVED(o.next);                                            \
  FUSED(kAssignLocalConst##op);                            \
  ADDRESS_LOCAL_CONSTANT(op);                                   \
  PUT16(lp + o.a, result);                                      \
  END_KEPT(o.next);
    DROVIN_FUSED_BINARY(KIND_BODY)
#undef KIND_BODY
#undef ADDRESS_LOCAL_CONSTANT

    // A post-increment or post-decrement of a variable: its old value is
    // left on the stack.
#define POST_STEP(op, address)                              \
  const uint16_t a = (address);                             \
  PUT16(sp, a);                                             \
  PUT16(sp + 2, a);                                         \
  const uint16_t changed = Binary16<vm::op>(GET16(a), o.c); \
  PUT16(sp + 4, o.c);                                       \
  PUT16(sp + 2, changed);                                   \
  PUT16(sp, GET16(a));                                      \
  PUT16(a, changed);                                        \
  sp = uint16_t(sp + 2)
#define KIND_BODY(op)      \
  FUSED(kPostLocal##op);  \
  POST_STEP(op, lp + o.a); \
  END_MOVED(o.next);       \
  FUSED(kPostParam##op);  \
  POST_STEP(op, pp + o.a); \
  END_MOVED(o.next);
    DROVIN_FUSED_STEP(KIND_BODY)
#undef KIND_BODY
#undef POST_STEP

    // Conditional branches on a comparison or a bit test.
#define KIND_BODY(op)                                    \
  FUSED(kBranch##op);                                    \
  const uint16_t b = POP16(), a = POP16();               \
  const uint16_t truth = Binary16<vm::op>(a, b);         \
  PUT16(sp, truth);                                      \
  END_FUSED(truth == 0 ? o.target : o.next);             \
  FUSED(kConstBranch##op);                           \
  PUT16(sp, o.c);                                        \
  const uint16_t truth = Binary16<vm::op>(POP16(), o.c); \
  PUT16(sp, truth);                                      \
  END_FUSED(truth == 0 ? o.target : o.next);             \
  FUSED(kLocalConstBranch##op);                     \
  VARIABLE_OP_CONSTANT(op, lp + o.a, o.c);               \
  END_FUSED(result == 0 ? o.target : o.next);            \
  FUSED(kParamConstBranch##op);                     \
  VARIABLE_OP_CONSTANT(op, pp + o.a, o.c);               \
  END_FUSED(result == 0 ? o.target : o.next);            \
  FUSED(kIncrementBranch##op);                          \
  INCREMENT(lp + o.a);                                   \
  VARIABLE_OP_CONSTANT(op, lp + o.a, o.b);               \
  END_FUSED(result == 0 ? o.target : o.next);            \
  FUSED(kAddLocalBranch##op);                          \
  ADD_LOCAL_TO_LOCAL();                                  \
  VARIABLE_OP_CONSTANT(op, lp + o.a, o.c);               \
  END_FUSED(result == 0 ? o.target : o.next);
    DROVIN_FUSED_BRANCH(KIND_BODY)
#undef KIND_BODY
#undef VARIABLE_OP_CONSTANT
#undef INCREMENT
#undef ADD_LOCAL_TO_LOCAL
#undef PUT16
#undef PUT32
#undef GET16
#undef GET32
#undef FUSED
#undef END_FUSED
#undef END_MOVED
#undef END_KEPT
  }

  // Faults: a message naming the instruction, then the run ends at 0xFFF0.
op_illegal:
  console.Error("illegal opcode %d at %d\n", code[at], at);
  goto stop;
division_by_zero:
  console.Error("division by zero at %d\n", at);
  goto stop;
stack_wrap:
  // The stack has run past the top of data memory onto the globals: the run
  // ends at once. In a run, an instruction started in the warning's zone has
  // been named already.
  if (kStep || opSp < kStackLimit) console.Error("stack overflow at %d\n", at);
  pc = kStopAddress;
  end = Outcome::Stopped;
  goto finish;
stop:
  pc = kStopAddress;
  vmbreak;

  // The fast mode leaves an instruction to the careful mode: it starts again
  // there, the machine unchanged.
hand_over:
  __attribute__((unused));
  pc = at;
  sp = opSp;
  end = Outcome::HandOver;
  goto finish;
  // An end address in the fused code: the careful mode ends the run.
op_end:
  pc = at;
  end = Outcome::HandOver;
  goto finish;

  // The run loop's checks before an instruction: stack warning, end
  // addresses, and now and then the keyboard.
run_checks:
  if (pollCountdown == 0) {
    pollCountdown = kKeyPollInterval;
    SAVE();
    if (console.QuitKeyWaiting()) goto quit_key;
  }
  if constexpr (kFast) {
    if (OutsideFastZone(sp)) {
      end = Outcome::HandOver;
      goto finish;
    }
  } else {
    if (sp >= kStackLimit) console.Error("stack overflow at %d\n", pc);
    if (pc == kEndOfProgram || pc == kEndAddress || pc == kStopAddress) {
      end = pc == kEndOfProgram ? Outcome::Normal
            : pc == kEndAddress ? Outcome::EndAddress
                                : Outcome::Stopped;
      goto finish;
    }
    // Back to the fast mode once the stack is in the fast zone again.
    if (stepped && !OutsideFastZone(sp)) {
      end = Outcome::HandOver;
      goto finish;
    }
    stepped = true;
  }
  DISPATCH()

quit_key:
  end = Outcome::Quit;
finish:
  SAVE();
  pollCountdown_ = pollCountdown;
  return end;

#undef GROW
#undef GROW_BY_OPERAND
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
#undef DISPATCH
#undef PLAIN_BODY
#undef vmcase
#undef vmbreak
#undef BINARY16
#undef BINARY32
#undef COMPARE32
#undef DIVIDE16
#undef DIVIDE32
#undef SHIFT32
}

RunEnd VirtualMachine::Run() {
  CurrentMachine = this;
  if (!fused_) fused_ = std::make_unique<FusedCode>(Code);
  console.StartRun();
  for (;;) {
    Outcome outcome = Execute<Mode::Fast>();
    if (outcome == Outcome::HandOver) outcome = Execute<Mode::Careful>();
    if (outcome != Outcome::HandOver) {
      console.EndRun(outcome == Outcome::Quit);
      return static_cast<RunEnd>(outcome);
    }
  }
}

void VirtualMachine::Step() { Execute<Mode::Step>(); }

}  // namespace drovin
