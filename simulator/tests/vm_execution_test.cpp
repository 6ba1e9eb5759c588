// What each instruction leaves on the stack, family by family.
#include <gtest/gtest.h>

#include "simulator/tests/vm_test_support.h"

namespace drovin::test {
namespace {

// SP starts here and the stack grows upward from it. The load and store cases put their data at
// 0x40 or around the 0xFFFF/0 wrap, so the base must stay clear of both ranges or data and stack
// would overwrite each other.
constexpr uint16_t kStackBase = 0x1000;

// One row of the instruction tables: a source line, assembled with blanks and bars between
// instructions, and the exact bytes it must leave. Multi-byte values appear low byte first, so the
// word 0x1234 is written "34 12".
struct Case {
  const char* code;
  const char* stack;  // the bytes from the stack base to SP afterwards
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing case is reported by
// its source line instead of a dump of the struct's two pointers. It has to stay in the same
// namespace as Case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.code; }

// A single TEST_P body serves all the tables below. Each INSTANTIATE_TEST_SUITE_P adds one family
// under its own prefix, and a new instruction needs just another row.
class Instructions : public ::testing::TestWithParam<Case> {};

TEST_P(Instructions, LeaveTheirResultsOnTheStack) {
  MachineUnderTest m(GetParam().code);
  // This must come before the first step, because pushes go to wherever SP points, and Stack()
  // measures its length from the same base.
  m.vm.SP = kStackBase;
  // With no argument this steps until PC equals the size of the code, so nothing past the last
  // instruction is executed. Code that loops forever throws after 100000 steps instead of hanging
  // the test.
  m.StepTo();
  // Stack() returns everything from the base to SP, so the comparison checks the width of the
  // result as well as its value. An operand left behind makes the vector too long and fails the
  // case.
  EXPECT_EQ(m.Stack(kStackBase), HexBytes(GetParam().stack));
  EXPECT_EQ(m.io.Err(), "");
}

// The operand pushed first is the left one, and results keep their low 16 bits: 300 * 300 = 90000
// = 0x15F90 leaves 0x5F90. Signed division truncates toward zero and the remainder takes the sign
// of the dividend, so -7 / 2 gives -3 and remainder -1. 0x8000 / -1 has no 16-bit signed result;
// it must wrap to 0x8000 with remainder 0 rather than trap on the host.
INSTANTIATE_TEST_SUITE_P(WordArithmetic, Instructions,
                         ::testing::Values(Case{"CONST 0xFFFF | CONST 2 | ADD", "01 00"},
                                           Case{"CONST 1 | CONST 2 | SUB", "FF FF"},
                                           Case{"CONST 300 | CONST 300 | MUL", "90 5F"},
                                           Case{"CONST 0xFFFF | CONST 0xFFFF | MUL", "01 00"},
                                           Case{"CONST 0xFFFF | CONST 0xFFFF | MULU", "01 00"},
                                           Case{"CONST -7 | CONST 2 | DIV", "FD FF"},
                                           Case{"CONST -7 | CONST 2 | MOD", "FF FF"},
                                           Case{"CONST 7 | CONST -2 | MOD", "01 00"},
                                           Case{"CONST 0xFFF9 | CONST 2 | DIVU", "FC 7F"},
                                           Case{"CONST 0xFFF9 | CONST 2 | MODU", "01 00"},
                                           Case{"CONST 0x8000 | CONST -1 | DIV", "00 80"},
                                           Case{"CONST 0x8000 | CONST -1 | MOD", "00 00"},
                                           Case{"CONST 1 | NEG", "FF FF"},
                                           Case{"CONST 0x8000 | NEG", "00 80"},
                                           Case{"CONST 0x00FF | NOT", "00 FF"},
                                           Case{"CONST 0x0FF0 | CONST 0x3C3C | AND", "30 0C"},
                                           Case{"CONST 0x0FF0 | CONST 0x3C3C | OR", "FC 3F"},
                                           Case{"CONST 0x0FF0 | CONST 0x3C3C | XOR", "CC 33"}));

// The count wraps at 32 although the value has 16 bits. Counts from 16 to 31 therefore push out
// every bit, leaving 0 or, for SAR of a negative value, 0xFFFF, while a count of 32 leaves the
// value as it was. In the last case 0x0101 is 257 = 8 * 32 + 1, so 3 is shifted once and gives 6.
INSTANTIATE_TEST_SUITE_P(WordShifts, Instructions,
                         ::testing::Values(Case{"CONST 1 | CONST 15 | SHL", "00 80"},
                                           Case{"CONST 1 | CONST 16 | SHL", "00 00"},
                                           Case{"CONST 1 | CONST 31 | SHL", "00 00"},
                                           Case{"CONST 0x1234 | CONST 32 | SHL", "34 12"},
                                           Case{"CONST 0x8000 | CONST 15 | SAR", "FF FF"},
                                           Case{"CONST 0x8000 | CONST 16 | SAR", "FF FF"},
                                           Case{"CONST 0x4000 | CONST 31 | SAR", "00 00"},
                                           Case{"CONST 0x8000 | CONST 32 | SAR", "00 80"},
                                           Case{"CONST 0x8000 | CONST 15 | SHR", "01 00"},
                                           Case{"CONST 0x8000 | CONST 16 | SHR", "00 00"},
                                           Case{"CONST 0x8000 | CONST 31 | SHR", "00 00"},
                                           Case{"CONST 0x8000 | CONST 32 | SHR", "00 80"},
                                           Case{"CONST 0x0003 | CONST 0x0101 | SHL",
                                                "06 00"}));  // count modulo 32

// True is 0xFFFF and false is 0. The operands 0x8000 and -1 separate signed from unsigned forms:
// 0x8000 is -32768 for LT, which is below 1, but 32768 for LTU, which is not. Equal operands pin
// down the inclusive edge of LE and GE.
INSTANTIATE_TEST_SUITE_P(
    WordComparisons, Instructions,
    ::testing::Values(
        Case{"CONST 5 | CONST 5 | EQ", "FF FF"}, Case{"CONST 5 | CONST 6 | EQ", "00 00"},
        Case{"CONST 5 | CONST 6 | NE", "FF FF"}, Case{"CONST 0x8000 | CONST 1 | LT", "FF FF"},
        Case{"CONST 0x8000 | CONST 1 | LTU", "00 00"}, Case{"CONST 0x8000 | CONST 1 | GT", "00 00"},
        Case{"CONST 0x8000 | CONST 1 | GTU", "FF FF"}, Case{"CONST 3 | CONST 3 | LE", "FF FF"},
        Case{"CONST -1 | CONST 0 | LE", "FF FF"}, Case{"CONST -1 | CONST 0 | LEU", "00 00"},
        Case{"CONST 3 | CONST 3 | GE", "FF FF"}, Case{"CONST -1 | CONST 0 | GE", "00 00"},
        Case{"CONST -1 | CONST 0 | GEU", "FF FF"}));

// The same rules as for words, at 32 bits. 0x10001 squared is 0x100020001, whose low 32 bits are
// 0x00020001. The operands of LMUL and LADD carry across the word boundary, so an implementation
// that treats the two halves separately fails.
INSTANTIATE_TEST_SUITE_P(
    LongArithmetic, Instructions,
    ::testing::Values(Case{"CONSTL 0xFFFFFFFF | CONSTL 2 | LADD", "01 00 00 00"},
                      Case{"CONSTL 1 | CONSTL 2 | LSUB", "FF FF FF FF"},
                      Case{"CONSTL 0x10001 | CONSTL 0x10001 | LMUL", "01 00 02 00"},
                      Case{"CONSTL -1 | CONSTL -1 | LMULU", "01 00 00 00"},
                      Case{"CONSTL -7 | CONSTL 2 | LDIV", "FD FF FF FF"},
                      Case{"CONSTL -7 | CONSTL 2 | LMOD", "FF FF FF FF"},
                      Case{"CONSTL 0xFFFFFFF9 | CONSTL 2 | LDIVU", "FC FF FF 7F"},
                      Case{"CONSTL 0xFFFFFFF9 | CONSTL 2 | LMODU", "01 00 00 00"},
                      Case{"CONSTL 0x80000000 | CONSTL -1 | LDIV", "00 00 00 80"},
                      Case{"CONSTL 0x80000000 | CONSTL -1 | LMOD", "00 00 00 00"},
                      Case{"CONSTL 1 | LNEG", "FF FF FF FF"},
                      Case{"CONSTL 0x0000FFFF | LNOT", "00 00 FF FF"},
                      Case{"CONSTL 0x0FF00FF0 | CONSTL 0x3C3C3C3C | LAND", "30 0C 30 0C"},
                      Case{"CONSTL 0x0FF00FF0 | CONSTL 0x3C3C3C3C | LOR", "FC 3F FC 3F"},
                      Case{"CONSTL 0x0FF00FF0 | CONSTL 0x3C3C3C3C | LXOR", "CC 33 CC 33"}));

// The count of a long shift is a word.
INSTANTIATE_TEST_SUITE_P(
    LongShifts, Instructions,
    ::testing::Values(Case{"CONSTL 1 | CONST 16 | LSHL", "00 00 01 00"},
                      Case{"CONSTL 1 | CONST 31 | LSHL", "00 00 00 80"},
                      Case{"CONSTL 0x12345678 | CONST 32 | LSHL", "78 56 34 12"},
                      Case{"CONSTL 0x80000000 | CONST 16 | LSAR", "00 80 FF FF"},
                      Case{"CONSTL 0x80000000 | CONST 31 | LSAR", "FF FF FF FF"},
                      Case{"CONSTL 0x80000000 | CONST 32 | LSAR", "00 00 00 80"},
                      Case{"CONSTL 0x80000000 | CONST 16 | LSHR", "00 80 00 00"},
                      Case{"CONSTL 0x80000000 | CONST 31 | LSHR", "01 00 00 00"},
                      Case{"CONSTL 0x80000000 | CONST 32 | LSHR", "00 00 00 80"}));

// Long comparisons leave a word.
INSTANTIATE_TEST_SUITE_P(LongComparisons, Instructions,
                         ::testing::Values(Case{"CONSTL 5 | CONSTL 5 | LEQ", "FF FF"},
                                           Case{"CONSTL 0x100000005 | CONSTL 0x5 | LEQ", "FF FF"},
                                           Case{"CONSTL 0x10005 | CONSTL 5 | LNE", "FF FF"},
                                           Case{"CONSTL 0x80000000 | CONSTL 1 | LLT", "FF FF"},
                                           Case{"CONSTL 0x80000000 | CONSTL 1 | LLTU", "00 00"},
                                           Case{"CONSTL 0x80000000 | CONSTL 1 | LGT", "00 00"},
                                           Case{"CONSTL 0x80000000 | CONSTL 1 | LGTU", "FF FF"},
                                           Case{"CONSTL -1 | CONSTL 0 | LLE", "FF FF"},
                                           Case{"CONSTL -1 | CONSTL 0 | LLEU", "00 00"},
                                           Case{"CONSTL -1 | CONSTL 0 | LGE", "00 00"},
                                           Case{"CONSTL -1 | CONSTL 0 | LGEU", "FF FF"}));

// Each conversion changes the size of the value on the stack as well as its bits. Widening 0x80
// gives 0xFF80 with the sign and 0x0080 without it; narrowing keeps the low part, so TRUNC of
// 0x1234 leaves the single byte 0x34.
INSTANTIATE_TEST_SUITE_P(Conversions, Instructions,
                         ::testing::Values(Case{"CONSTB 0x80 | SGNEX", "80 FF"},
                                           Case{"CONSTB 0x7F | SGNEX", "7F 00"},
                                           Case{"CONSTB 0x80 | ZFILL", "80 00"},
                                           Case{"CONST 0x1234 | TRUNC", "34"},
                                           Case{"CONST 0x8000 | LSGNEX", "00 80 FF FF"},
                                           Case{"CONST 0x8000 | LZFILL", "00 80 00 00"},
                                           Case{"CONSTL 0x12345678 | LTRUNC", "78 56"}));

// Data at 0x40, below the stack.
INSTANTIATE_TEST_SUITE_P(
    LoadsAndStores, Instructions,
    ::testing::Values(
        Case{"CONST 0x40 | CONSTB 0xAB | STORB | CONST 0x40 | LOADB | CONST 0x41 | LOADB", "AB 00"},
        Case{"CONST 0x40 | CONST 0x1234 | STOR | CONST 0x40 | LOAD", "34 12"},
        Case{"CONST 0x40 | CONSTL 0x12345678 | STORL | CONST 0x41 | LOAD", "56 34"},
        Case{"CONST 0x40 | CONSTL 0x12345678 | STORL | CONST 0x40 | LOADL", "78 56 34 12"},
        Case{"CONST 0x40 | CONSTN 1 2 3 | STORN 3 | CONST 0x40 | LOADN 3", "01 02 03"},
        Case{"CONST 0x40 | INIT 1 2 3 4 5 | CONST 0x41 | LOADN 3", "02 03 04"},
        Case{"CONST 0x40 | INIT 1 2 3 | CONST 0x41 | ZERO 2 | CONST 0x40 | LOADN 3", "01 00 00"},
        Case{"CONST 0x40 | CONSTB 7 | STORB | CONST 0x40 | CONSTB 9 | XCHGB | CONST 0x40 | LOADB",
             "07 09"},
        Case{"CONST 0x40 | CONST 7 | STOR | CONST 0x40 | CONST 9 | XCHG | CONST 0x40 | LOAD",
             "07 00 09 00"},
        Case{"CONST 0x40 | CONSTL 7 | STORL | CONST 0x40 | CONSTL 9 | XCHGL | CONST 0x40 | LOADL",
             "07 00 00 00 09 00 00 00"},
        // XCHGN: the old bytes take the place of the address, the value is stored.
        Case{"CONST 0x40 | INIT 0xA 0xB 0xC | CONST 0x40 | CONSTN 1 2 3 | XCHGN 3 | CONST 0x40 | "
             "LOADN 3",
             "0A 0B 0C 01 02 03"},
        // Accesses across the top of data memory wrap to address 0.
        Case{"CONST 0xFFFF | CONST 0xABCD | STOR | CONST 0 | LOADB | CONST 0xFFFF | LOADB",
             "AB CD"},
        Case{"CONST 0xFFFE | CONSTL 0x12345678 | STORL | CONST 0 | LOAD | CONST 0xFFFE | LOADL",
             "34 12 78 56 34 12"},
        Case{"CONST 0xFFFE | INIT 1 2 3 4 | CONST 0 | LOAD", "03 04"},
        // Overlapping block copies act through a temporary buffer.
        Case{"CONST 0x40 | INIT 1 2 3 4 | CONST 0x41 | CONST 0x40 | LOADN 3 | STORN 3 | CONST 0x40 "
             "| LOADN 4",
             "01 01 02 03"}));

// CONSTN pushes its bytes in the order written, whereas numeric constants go low byte first. GADDR
// and CADDR push two bytes, FADDR four, with a zero on top for 0x123456. In the LIFT and DROP case
// each pair must cancel exactly, or the 1 beneath would not be the whole stack at the end.
INSTANTIATE_TEST_SUITE_P(
    ConstantsAndAddresses, Instructions,
    ::testing::Values(
        Case{"CONSTB 0xFE | CONST 0xBEEF | CONSTL 0x01020304", "FE EF BE 04 03 02 01"},
        Case{"CONSTN 9 8 7 6 5 4 3 2 1 0 | CONSTB 1", "09 08 07 06 05 04 03 02 01 00 01"},
        Case{"GADDR 0x1234 | CADDR 0x5678 | FADDR 0x123456", "34 12 78 56 56 34 12 00"},
        Case{"CONST 1 | LIFTB | DROPB | LIFT | DROP | LIFTL | DROPL | LIFTN 7 | DROPN 7 | SPCHK",
             "01 00"},
        Case{"CONST 5 | DUP", "05 00 05 00"},
        Case{"CONSTL 0x01020304 | DUPL", "04 03 02 01 04 03 02 01"}));

// Conditional jumps consume the word they test and look at all of it: 0x0100 counts as true
// although its low byte is zero. JMPTBL consumes its key too, even with an empty table, which is
// why the last case keeps the 1 but not the 9. A key of -1 matches the entry 0xFFFF because both
// are the same 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Jumps, Instructions,
    ::testing::Values(
        Case{"CONST 0 | JMPT skip | CONST 1 | skip: CONST 2", "01 00 02 00"},
        Case{"CONST 0x0100 | JMPT skip | CONST 1 | skip: CONST 2", "02 00"},
        Case{"CONST 0 | JMPF skip | CONST 1 | skip: CONST 2", "02 00"},
        Case{"CONST 0xFFFF | JMPF skip | CONST 1 | skip: CONST 2", "01 00 02 00"},
        Case{"JMP fwd | back: CONST 2 | JMP end | fwd: CONST 1 | JMP back | end:", "01 00 02 00"},
        // Jump tables: the first matching key wins; no match goes on at the table end.
        Case{"CONST 2 | JMPTBL 1:one 2:two 2:one | CONST 0 | JMP end | one: CONST 1 | JMP end | "
             "two: CONST 2 | end:",
             "02 00"},
        Case{"CONST 5 | JMPTBL 1:one 2:one | CONST 0 | JMP end | one: CONST 1 | end:", "00 00"},
        Case{"CONST -1 | JMPTBL 0xFFFF:one | CONST 0 | JMP end | one: CONST 1 | end:", "01 00"},
        Case{"CONST 1 | CONST 9 | JMPTBL | CONST 7", "01 00 07 00"}));

// The caller's frame registers, at values a test can tell apart.
constexpr uint16_t kCallerLP = 0x0111;
constexpr uint16_t kCallerPP = 0x0222;
constexpr uint16_t kCallerNP = 0x0333;

// A machine over code that calls: the stack starts at the base and the
// frame registers hold the caller's values.
struct CallingMachine : MachineUnderTest {
  // The base class assembles the source and builds the machine first; the registers are then
  // overwritten before any instruction runs.
  explicit CallingMachine(std::string_view source) : MachineUnderTest(source) {
    vm.SP = kStackBase;
    vm.LP = kCallerLP;
    vm.PP = kCallerPP;
    vm.NP = kCallerNP;
  }

  // Runs to the end of the code: the stack holds `stack` and the caller's
  // frame registers are back.
  void ExpectStackAndCallerFrame(const char* stack) {
    // Stepping goes on from the current PC, so a test may first stop inside the callee, inspect
    // the frame there, and then call this to finish the run.
    StepTo();
    // Beyond the result, this shows that arguments, saved registers and locals are gone, since
    // anything left below SP would lengthen the vector.
    EXPECT_EQ(Stack(kStackBase), HexBytes(stack));
    EXPECT_EQ(vm.LP, kCallerLP);
    EXPECT_EQ(vm.PP, kCallerPP);
    EXPECT_EQ(vm.NP, kCallerNP);
  }
};

// A call with arguments, a local and a result, through every frame instruction.
TEST(Frames, CallEnterValueLeaveRetPost) {
  // The result slot must be lifted before PRE, because it lies under the block that PRE pushes and
  // has to survive POST. Arguments are addressed from PP in the order pushed: the word a at offset
  // 0, the byte b at offset 2. The callee pushes the local's address before it computes, so that
  // STOR finds address and value in the right order.
  CallingMachine m(R"(
        LIFT                    ; result slot
        PRE 2
        CONST 7                 ; a
        CONSTB 5                ; b
        CADDR sub
        CALL
        POST
        JMP end
  sub:  ENTER 2                 ; one local word
        LADDR 0 | PADDR 0 | LOAD | PADDR 2 | LOADB | ZFILL | SUB | STOR
        LADDR 0 | LOAD | VALUE
        LEAVE | RET
  end:)");
  // 7 - 5 = 2; swapped arguments would give FE FF instead.
  m.ExpectStackAndCallerFrame("02 00");
}

// The layout seen from inside the callee, at the moment of VALUE.
TEST(Frames, LayoutInsideTheCallee) {
  CallingMachine m(R"(
        LIFTL | PRE 4 | CONST 0xAAAA | CADDR f | CALL | POST | JMP end
  f:    ENTER 3
  at:   CONSTL 0x11223344 | VALUE | LEAVE | RET
  end:)");
  // The address is the sum of the instruction sizes before the label: 1 for LIFTL, 3 each for PRE,
  // CONST and CADDR, 1 each for CALL and POST, 3 each for JMP and ENTER. Any change to the code
  // ahead of it moves this number and the return address checked below.
  m.StepTo(18);  // at
  // slot(4) r(2) NP(2) | arg(2) | ret(2) PP(2) | LP(2) | locals(3)
  const uint16_t pp = kStackBase + 8;
  // 0x1008: four bytes of slot, then the result size and the saved NP, two bytes each. The first
  // argument starts right there.
  EXPECT_EQ(m.vm.PP, pp);
  // The operand of PRE, stored as the size of the result.
  EXPECT_EQ(m.vm.ReadWord(pp - 4), 4);
  EXPECT_EQ(m.vm.ReadWord(pp), 0xAAAA);
  // 0x1010, counted as one argument word, the return address with the saved PP, and the saved LP.
  // LP thus points just past the saved registers, at the first local.
  EXPECT_EQ(m.vm.LP, pp + 2 + 4 + 2);
  EXPECT_EQ(m.vm.ReadWord(m.vm.LP - 6), 11);  // return address: after CALL
  EXPECT_EQ(m.vm.ReadWord(m.vm.LP - 4), kCallerPP);
  // ENTER 3 has reserved three bytes, an odd number, so SP is not rounded up to a word.
  EXPECT_EQ(m.vm.SP, m.vm.LP + 3);
  // VALUE has yet to run at this point; resuming copies the long into the slot and unwinds the
  // rest.
  m.ExpectStackAndCallerFrame("44 33 22 11");
}

TEST(Frames, ValueWithoutResultCopiesNothing) {
  CallingMachine m(
      "LIFTB | PRE 0 | CADDR f | CALL | POST | JMP end | f: ENTER 0 | VALUE | LEAVE | RET | end:");
  // Written before the run, at the address the slot will get. LIFTB moves SP over the byte without
  // clearing it, so a stray copy by VALUE would show as a changed value.
  m.vm.Ram[kStackBase] = 0x5A;
  m.ExpectStackAndCallerFrame("5A");  // the slot, untouched
}

// SYSCALL hands the stub the argument block at PP and restores PP after it.
TEST(Frames, LibraryCallGetsTheArgumentBlock) {
  // INIT consumes its address, so the stack is empty again when the result slot is lifted. Unlike
  // CALL, SYSCALL carries its target as an operand, and no code address is pushed after the
  // argument.
  CallingMachine m(R"(
        CONST 0x40 | INIT "abc" 0
        LIFT | PRE 2 | GADDR 0x40 | SYSCALL 0x801D | POST)");  // strlen
  // The length excludes the terminating zero. That the word sits in the slot at the base also
  // shows that POST removed the argument.
  m.ExpectStackAndCallerFrame("03 00");
}

// In the recursive branch n is loaded before the new result slot is lifted. It stays on the stack
// during the inner call, and once POST has removed that call's block, n and fact(n - 1) lie next
// to each other for MUL. Seven activations are nested at the deepest point, each with its own PP,
// so a wrongly restored PP would spoil the product.
TEST(Frames, RecursionComputesAFactorial) {
  // int fact(int n) { return n < 2 ? 1 : n * fact(n - 1); }
  CallingMachine m(R"(
        LIFT | PRE 2 | CONST 7 | CADDR fact | CALL | POST | JMP end
  fact: ENTER 0
        PADDR 0 | LOAD | CONST 2 | LT | JMPF rec
        CONST 1 | VALUE | LEAVE | RET
  rec:  PADDR 0 | LOAD
        LIFT | PRE 2 | PADDR 0 | LOAD | CONST 1 | SUB | CADDR fact | CALL | POST
        MUL | VALUE | LEAVE | RET
  end:)");
  // 5040 is 0x13B0. 7 is the largest argument whose factorial fits a signed word; 8! is 40320,
  // above 32767.
  m.ExpectStackAndCallerFrame("B0 13");  // 5040
}

}  // namespace
}  // namespace drovin::test
