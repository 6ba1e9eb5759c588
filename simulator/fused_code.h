// The code space decoded for the fast run: at every code address, the
// instruction found there, or a fused form of the instructions that start
// there when they follow one of the shapes the compiler emits most (a local
// loaded, a constant as right operand, a comparison feeding a branch, an
// increment, a compound assignment, a counting loop's step and test). A
// fused form has the same effect as its instructions, the bytes
// they leave above the stack included; it never faults and grows the stack by
// a few bytes at most.
//
// Every address is decoded on its own, so a jump into the middle of a fused
// form finds the instructions that start there.
#pragma once

#include <cstdint>
#include <memory>

namespace drovin {

// The binary word operators that take a constant or a local as right operand
// (X(opcode)).
#define DROVIN_FUSED_BINARY(X) \
  X(ADD) X(SUB) X(MUL) X(MULU) X(AND) X(OR) X(XOR) X(SAR) X(SHR) X(SHL) DROVIN_FUSED_COMPARE(X)
#define DROVIN_FUSED_COMPARE(X) X(EQ) X(NE) X(LT) X(GT) X(LE) X(GE) X(LTU) X(GTU) X(LEU) X(GEU)
// The long operators that take a constant as right operand; the divisions
// take one that is not 0.
#define DROVIN_FUSED_LONG(X) X(LADD) X(LSUB) X(LMUL) X(LMULU) X(LAND) X(LOR) X(LXOR)
#define DROVIN_FUSED_LONG_DIVIDE(X) X(LDIV) X(LDIVU) X(LMOD) X(LMODU)
#define DROVIN_FUSED_LONG_CONSTANT(X) DROVIN_FUSED_LONG(X) DROVIN_FUSED_LONG_DIVIDE(X)
// The long shifts, whose count is a word.
#define DROVIN_FUSED_LONG_SHIFT(X) X(LSAR) X(LSHR) X(LSHL)
// The operators whose result feeds a conditional branch: the comparisons and
// the bit test.
#define DROVIN_FUSED_BRANCH(X) X(AND) DROVIN_FUSED_COMPARE(X)
// The steps of a post-increment or post-decrement.
#define DROVIN_FUSED_STEP(X) X(ADD) X(SUB)

// Kinds of decoded entries: 0 to 104 are the instructions themselves, the
// rest below.
enum FusedKind : uint16_t {
  kIllegalKind = 105,      // a byte that is no opcode
  kEndKind,                // an address that ends the run (0xFFF0, 0xFFFE, 0xFFFF)
  kPushLocal,              // LADDR a | LOAD
  kPushParam,              // PADDR a | LOAD
  kPushGlobal,             // GADDR a | LOAD
  kPushLocalLong,          // LADDR a | LOADL
  kPushParamLong,          // PADDR a | LOADL
  kIncrementLocal,         // LADDR a | DUP | LOAD | CONST c | ADD | STOR
  kAddLocalToLocal,        // LADDR a | DUP | LOAD | LADDR b | LOAD | ADD | STOR
  kAddLoad,                // ADD | LOAD
  kAddStore,               // ADD | STOR
  kJump,                   // JMP to target
  kBranchIfFalse,          // JMPF to target
  kPushWord,               // CONST a, GADDR a or CADDR a
  kPushLocalAddress,       // LADDR a
  kPushParamAddress,       // PADDR a
  kScaleAdd,               // CONST c | SHL | ADD
  kScaleAddLoad,           // CONST c | SHL | ADD | LOAD
  kAddressPlusLocal,       // GADDR a | LADDR b | LOAD | ADD
  kStoreByteConstant,      // CONSTB c | STORB
  kCallDirect,             // CADDR target | CALL
  kLeaveReturn,            // LEAVE | RET
  kPushWordLocal,          // GADDR a | LADDR b | LOAD
  kGlobalElement,          // kGlobalElementAddress | LOAD
  kLocalAddressLocal,      // LADDR a | LADDR b | LOAD
  kIncrementGlobal,        // GADDR a | DUP | LOAD | CONST c | ADD | STOR
  kLiftPre,                // LIFTB, LIFT or LIFTL (b bytes) | PRE c
  kPre,                    // PRE c
  kValueReturn,            // VALUE | LEAVE | RET
  kStoreByteElement,       // GADDR a | LADDR b | LOAD | ADD | CONSTB c | STORB
  kPushLong,               // CONSTL (b << 16 | a), or CONST a | LSGNEX (b its sign)
  kLocalAddressLocalLong,  // LADDR a | LADDR b | LOADL
  kCallEnter,              // CADDR a | CALL, and at a: ENTER b (target: after the ENTER)
  kLocalAddressValue,      // LADDR a | DUP | LOAD
  kParamAddressValue,      // PADDR a | DUP | LOAD
  kLocalAddressLongValue,  // LADDR a | DUP | LOADL
  kStoreLocalConstant,     // LADDR a | CONST c | STOR
  kGlobalElementAddress,   // GADDR a | LADDR b | LOAD [| CONST d | ADD] | CONST c | SHL | ADD
  kGlobalElementStore,     // kGlobalElement | STOR
  kStoreLocal,             // LADDR a | LOAD | STOR
  kByteElementBranch,      // GADDR a | LADDR b | LOAD | ADD | LOADB | SGNEX | JMPF target
#define DROVIN_KIND(op) kConst##op,
  DROVIN_FUSED_BINARY(DROVIN_KIND)  // CONST c | op
#undef DROVIN_KIND
#define DROVIN_KIND(op) kLocal##op,
  DROVIN_FUSED_BINARY(DROVIN_KIND)  // LADDR a | LOAD | op
#undef DROVIN_KIND
#define DROVIN_KIND(op) kConstStore##op,
  DROVIN_FUSED_BINARY(DROVIN_KIND)  // CONST c | op | STOR
#undef DROVIN_KIND
#define DROVIN_KIND(op) kConstLocal##op,
  DROVIN_FUSED_BINARY(DROVIN_KIND)  // CONST c | LADDR b | LOAD | op
#undef DROVIN_KIND
#define DROVIN_KIND(op) kLocalConst##op,
  DROVIN_FUSED_BINARY(DROVIN_KIND)  // LADDR a | LOAD | CONST c | op
#undef DROVIN_KIND
#define DROVIN_KIND(op) kParamConst##op,
  DROVIN_FUSED_BINARY(DROVIN_KIND)  // PADDR a | LOAD | CONST c | op
#undef DROVIN_KIND
#define DROVIN_KIND(op) kAddressLocalConst##op,
  DROVIN_FUSED_BINARY(DROVIN_KIND)  // LADDR a | LADDR b | LOAD | CONST c | op
#undef DROVIN_KIND
#define DROVIN_KIND(op) kAssignLocalConst##op,
  DROVIN_FUSED_BINARY(DROVIN_KIND)  // the same | STOR
#undef DROVIN_KIND
#define DROVIN_KIND(op) kConstLong##op,
  DROVIN_FUSED_LONG_CONSTANT(DROVIN_KIND)  // the long (b << 16 | a) pushed as kPushLong | op
#undef DROVIN_KIND
#define DROVIN_KIND(op) kConstLongStore##op,
  DROVIN_FUSED_LONG_CONSTANT(DROVIN_KIND)  // the same | STORL
#undef DROVIN_KIND
#define DROVIN_KIND(op) kLongStore##op,
  DROVIN_FUSED_LONG(DROVIN_KIND)  // op | STORL
#undef DROVIN_KIND
#define DROVIN_KIND(op) kConstShift##op,
  DROVIN_FUSED_LONG_SHIFT(DROVIN_KIND)  // CONST c | op
#undef DROVIN_KIND
#define DROVIN_KIND(op) kLocalLongConst##op,
  DROVIN_FUSED_LONG_CONSTANT(DROVIN_KIND)  // LADDR a | LOADL | the long (b << 16 | c) | op
#undef DROVIN_KIND
#define DROVIN_KIND(op) kLocalLongShift##op,
  DROVIN_FUSED_LONG_SHIFT(DROVIN_KIND)  // LADDR a | LOADL | CONST c | op
#undef DROVIN_KIND
#define DROVIN_KIND(op) kBranch##op,
  DROVIN_FUSED_BRANCH(DROVIN_KIND)  // op | JMPF target
#undef DROVIN_KIND
#define DROVIN_KIND(op) kConstBranch##op,
  DROVIN_FUSED_BRANCH(DROVIN_KIND)  // CONST c | op | JMPF target
#undef DROVIN_KIND
#define DROVIN_KIND(op) kLocalConstBranch##op,
  DROVIN_FUSED_BRANCH(DROVIN_KIND)  // LADDR a | LOAD | CONST c | op | JMPF target
#undef DROVIN_KIND
#define DROVIN_KIND(op) kParamConstBranch##op,
  DROVIN_FUSED_BRANCH(DROVIN_KIND)  // PADDR a | LOAD | CONST c | op | JMPF target
#undef DROVIN_KIND
#define DROVIN_KIND(op) kIncrementBranch##op,
  DROVIN_FUSED_BRANCH(DROVIN_KIND)  // kIncrementLocal | LADDR a | LOAD | CONST b | op | JMPF target
#undef DROVIN_KIND
#define DROVIN_KIND(op) kAddLocalBranch##op,
  DROVIN_FUSED_BRANCH(
      DROVIN_KIND)  // kAddLocalToLocal | LADDR a | LOAD | CONST c | op | JMPF target
#undef DROVIN_KIND
#define DROVIN_KIND(op) kPostLocal##op,
  DROVIN_FUSED_STEP(DROVIN_KIND)  // kLocalAddressValue | CONST c | op | XCHG
#undef DROVIN_KIND
#define DROVIN_KIND(op) kPostParam##op,
  DROVIN_FUSED_STEP(DROVIN_KIND)  // kParamAddressValue | CONST c | op | XCHG
#undef DROVIN_KIND
  kKindCount
};

// Does the body of a fused kind end in a transfer of control (a jump, a
// branch, a call or a return)? Those bodies end through the run loop's
// checks, so that every loop reaches the key poll; the others go straight on
// to the address after them. The decoder takes over jumps by this list, and
// the bodies in vm_execute.cpp are checked against it when they compile.
constexpr bool EndsInTransfer(uint16_t kind) {
  switch (kind) {
    case kJump:
    case kBranchIfFalse:
    case kByteElementBranch:
    case kCallDirect:
    case kCallEnter:
    case kLeaveReturn:
    case kValueReturn: return true;
#define DROVIN_CASE(op)       \
  case kBranch##op:           \
  case kConstBranch##op:      \
  case kLocalConstBranch##op: \
  case kParamConstBranch##op: \
  case kIncrementBranch##op:  \
  case kAddLocalBranch##op:
      DROVIN_FUSED_BRANCH(DROVIN_CASE) return true;
#undef DROVIN_CASE
    default: return false;
  }
}

// Operands of a decoded entry: `next` is the address after its last
// instruction, `target` the branch target, `a` and `b` the offsets or
// addresses, `c` the constant, `d` an index's offset.
struct FusedOperands {
  uint16_t next;
  uint16_t target;
  uint16_t a;
  uint16_t b;
  uint16_t c;
  uint16_t d;
};

class FusedCode {
 public:
  // Decodes a 64 KB code space (the machine's padded copy).
  explicit FusedCode(const uint8_t* code);

  const uint16_t* Kinds() const { return kinds_.get(); }
  const FusedOperands* Operands() const { return operands_.get(); }

 private:
  // Decodes the instruction at `at`, an opcode at no end address.
  void Decode(const uint8_t* code, uint16_t at);
  // Does the run from `at` pass the run loop's checks (a plain instruction,
  // an end address, a transfer of control other than a jump) within a few
  // fused forms that go straight on?
  bool ReachesChecks(uint16_t at) const;

  std::unique_ptr<uint16_t[]> kinds_;
  // Zeroed by calloc, whose fresh pages are touched only where code lies:
  // the start-up does not pay for the whole space.
  struct Free {
    void operator()(void* p) const;
  };
  std::unique_ptr<FusedOperands[], Free> operands_;
};

}  // namespace drovin
