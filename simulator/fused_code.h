// The code space decoded for the fast run: at every code address, the
// instruction found there, or a fused form of the instructions that start
// there when they follow one of the shapes the compiler emits most (a local
// loaded, a constant as right operand, a comparison feeding a branch, an
// increment). A fused form has the same effect as its instructions, the bytes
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
// The long operators that take a constant as right operand.
#define DROVIN_FUSED_LONG(X) X(LADD) X(LSUB) X(LMUL) X(LMULU) X(LAND) X(LOR) X(LXOR)
// The operators whose result feeds a conditional branch: the comparisons and
// the bit test.
#define DROVIN_FUSED_BRANCH(X) X(AND) DROVIN_FUSED_COMPARE(X)

// Kinds of decoded entries: 0 to 104 are the instructions themselves, the
// rest below.
enum FusedKind : uint8_t {
  kIllegalKind = 105,                // a byte that is no opcode
  kEndKind,                          // an address that ends the run (0xFFF0, 0xFFFE, 0xFFFF)
  kPushLocal,                        // LADDR a | LOAD
  kPushParam,                        // PADDR a | LOAD
  kPushGlobal,                       // GADDR a | LOAD
  kPushLocalLong,                    // LADDR a | LOADL
  kPushParamLong,                    // PADDR a | LOADL
  kIncrementLocal,                   // LADDR a | DUP | LOAD | CONST c | ADD | STOR
  kAddLocalToLocal,                  // LADDR a | DUP | LOAD | LADDR b | LOAD | ADD | STOR
  kAddLoad,                          // ADD | LOAD
  kAddStore,                         // ADD | STOR
  kJump,                             // JMP to target
  kBranchIfFalse,                    // JMPF to target
  kPushWord,                         // CONST a, GADDR a or CADDR a
  kPushLocalAddress,                 // LADDR a
  kPushParamAddress,                 // PADDR a
  kScaleAdd,                         // CONST c | SHL | ADD
  kScaleAddLoad,                     // CONST c | SHL | ADD | LOAD
  kAddressPlusLocal,                 // GADDR a | LADDR b | LOAD | ADD
  kStoreByteConstant,                // CONSTB c | STORB
  kCallDirect,                       // CADDR target | CALL
  kLeaveReturn,                      // LEAVE | RET
  kPushWordLocal,                    // GADDR a | LADDR b | LOAD
  kGlobalElement,                    // GADDR a | LADDR b | LOAD | CONST c | SHL | ADD | LOAD
  kLocalAddressLocal,                // LADDR a | LADDR b | LOAD
  kIncrementGlobal,                  // GADDR a | DUP | LOAD | CONST c | ADD | STOR
  kLiftPre,                          // LIFTB, LIFT or LIFTL (b bytes) | PRE c
  kPre,                              // PRE c
  kValueReturn,                      // VALUE | LEAVE | RET
  kStoreByteElement,                 // GADDR a | LADDR b | LOAD | ADD | CONSTB c | STORB
  kPushLong,                         // CONSTL (b << 16 | a), or CONST a | LSGNEX (b its sign)
  kLocalAddressLocalLong,            // LADDR a | LADDR b | LOADL
  kCallEnter,                        // CADDR a | CALL, and at a: ENTER b (target: after the ENTER)
#define DROVIN_KIND(op) kConst##op,  // CONST c | op
  DROVIN_FUSED_BINARY(DROVIN_KIND)
#undef DROVIN_KIND
#define DROVIN_KIND(op) kLocal##op,  // LADDR a | LOAD | op
      DROVIN_FUSED_BINARY(DROVIN_KIND)
#undef DROVIN_KIND
#define DROVIN_KIND(op) kConstStore##op,  // CONST c | op | STOR
          DROVIN_FUSED_BINARY(DROVIN_KIND)
#undef DROVIN_KIND
#define DROVIN_KIND(op) kConstLong##op,  // the long (b << 16 | a) pushed as kPushLong | op
              DROVIN_FUSED_LONG(DROVIN_KIND)
#undef DROVIN_KIND
#define DROVIN_KIND(op) kBranch##op,  // op | JMPF target
                  DROVIN_FUSED_BRANCH(DROVIN_KIND)
#undef DROVIN_KIND
#define DROVIN_KIND(op) kConstBranch##op,  // CONST c | op | JMPF target
                      DROVIN_FUSED_BRANCH(DROVIN_KIND)
#undef DROVIN_KIND
#define DROVIN_KIND(op) kLocalConstBranch##op,  // LADDR a | LOAD | CONST c | op | JMPF target
                          DROVIN_FUSED_BRANCH(DROVIN_KIND)
#undef DROVIN_KIND
#define DROVIN_KIND(op) kParamConstBranch##op,  // PADDR a | LOAD | CONST c | op | JMPF target
                              DROVIN_FUSED_BRANCH(DROVIN_KIND)
#undef DROVIN_KIND
                                  kKindCount
};
static_assert(kKindCount <= 256, "a kind is one byte");

// Operands of a decoded entry: `next` is the address after its last
// instruction, `target` the branch target, `a` and `b` the offsets or
// addresses, `c` the constant.
struct FusedOperands {
  uint16_t next;
  uint16_t target;
  uint16_t a;
  uint16_t b;
  uint16_t c;
};

class FusedCode {
 public:
  // Decodes a 64 KB code space (the machine's padded copy).
  explicit FusedCode(const uint8_t* code);

  const uint8_t* Kinds() const { return kinds_.get(); }
  const FusedOperands* Operands() const { return operands_.get(); }

 private:
  // Decodes the instruction at `at`, an opcode at no end address.
  void Decode(const uint8_t* code, uint16_t at);

  std::unique_ptr<uint8_t[]> kinds_;
  std::unique_ptr<FusedOperands[]> operands_;
};

}  // namespace drovin
