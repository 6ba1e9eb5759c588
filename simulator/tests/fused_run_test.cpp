// A run dispatches over the fused code; single steps run the instructions as
// they stand. Both must leave the same machine: registers, every byte of data
// memory (the bytes above the stack included) and the same messages.
#include <gtest/gtest.h>

#include "simulator/tests/vm_test_support.h"

namespace drovin::test {
namespace {

// Wraps a body in a start-up frame and a function with 8 bytes of locals,
// called with two word arguments (6 and 7).
std::string InFunction(const std::string& body) {
  return "LIFTN 6 | CONST 0xFFFF | CONST 0 | JMP main\n"
         "main: ENTER 0 | PRE 0 | CONST 6 | CONST 7 | CADDR f | CALL | POST | LEAVE | RET\n"
         "f: ENTER 8 | LADDR 0 | CONST 0x8005 | STOR | LADDR 2 | CONST 3 | STOR\n" +
         body + "\nLEAVE | RET";
}

// Single steps under the checks of the run loop: the warning before an
// instruction while SP is in the warning's zone, the end addresses. Returns
// the messages a run prints: the warnings and the steps' own, an overflow
// that the warning has named already not twice. A stack that moves past
// 0xFFFF ends the run at once.
std::string StepAsTheRunLoop(MachineUnderTest& m, const std::string& source) {
  std::string messages;
  for (int i = 0;; ++i) {
    if (i == 1000000) {
      ADD_FAILURE() << "no end after a million steps: " << source;
      break;
    }
    const std::string warning =
        m.vm.SP >= kStackLimit ? "stack overflow at " + std::to_string(m.vm.PC) + "\n" : "";
    messages += warning;
    if (m.vm.PC == kEndOfProgram || m.vm.PC == kEndAddress || m.vm.PC == kStopAddress) break;
    const size_t before = m.io.Err().size();
    m.vm.Step();
    const std::string said = m.io.Err().substr(before);
    if (said != warning) messages += said;
    if (said.rfind("stack overflow at ", 0) == 0) break;
  }
  return messages;
}

void ExpectRunEqualsSteps(const std::string& source) {
  MachineUnderTest run(source), steps(source);
  run.vm.Run();
  const std::string stepMessages = StepAsTheRunLoop(steps, source);
  EXPECT_EQ(run.vm.PC, steps.vm.PC) << source;
  EXPECT_EQ(run.vm.SP, steps.vm.SP) << source;
  EXPECT_EQ(run.vm.LP, steps.vm.LP) << source;
  EXPECT_EQ(run.vm.PP, steps.vm.PP) << source;
  EXPECT_EQ(run.vm.NP, steps.vm.NP) << source;
  EXPECT_EQ(0, std::memcmp(run.vm.Ram.get(), steps.vm.Ram.get(), 0x10000)) << source;
  EXPECT_EQ(run.io.Out(), steps.io.Out()) << source;
  EXPECT_EQ(run.io.Err(), stepMessages) << source;
}

TEST(FusedRuns, EveryWordOperatorWithAConstantOrALocal) {
  for (const char* op : {"ADD", "SUB", "MUL", "MULU", "AND", "OR", "XOR", "SAR", "SHR", "SHL",
                         "EQ",  "NE",  "LT",  "GT",   "LE",  "GE", "LTU", "GTU", "LEU", "GEU"}) {
    const std::string o = op;
    ExpectRunEqualsSteps(InFunction("LADDR 4 | LADDR 0 | LOAD | CONST 3 | " + o +
                                    " | STOR\n"
                                    "LADDR 6 | LADDR 0 | LOAD | LADDR 2 | LOAD | " +
                                    o +
                                    " | STOR\n"
                                    "LADDR 6 | PADDR 2 | LOAD | CONST 17 | " +
                                    o + " | STOR"));
  }
}

TEST(FusedRuns, EveryComparisonFeedingABranch) {
  for (const char* op : {"AND", "EQ", "NE", "LT", "GT", "LE", "GE", "LTU", "GTU", "LEU", "GEU"}) {
    const std::string o = op;
    // Counts local 4 up from -3 while it compares to 2 one way or the other.
    ExpectRunEqualsSteps(
        InFunction("LADDR 4 | CONST 0xFFFD | STOR\n"
                   "loop: LADDR 4 | LOAD | CONST 2 | " +
                   o +
                   " | JMPF out\n"
                   "SPCHK | LADDR 4 | DUP | LOAD | CONST 1 | ADD | STOR\n"
                   "LADDR 4 | LOAD | CONST 9 | GE | JMPF loop | JMP out\n"
                   "out: LADDR 6 | LOAD | PADDR 0 | LOAD | " +
                   o +
                   " | JMPF done\n"
                   "LADDR 6 | DUP | LOAD | LADDR 4 | LOAD | ADD | STOR\n"
                   "done: PADDR 0 | LOAD | CONST 6 | " +
                   o +
                   " | JMPF end\n"
                   "LADDR 6 | CONST 1 | STOR\n"
                   "end: SPCHK"));
  }
}

TEST(FusedRuns, EveryWordOperatorOnAVariableAndAConstant) {
  for (const char* op : {"ADD", "SUB", "MUL", "MULU", "AND", "OR", "XOR", "SAR", "SHR", "SHL",
                         "EQ",  "NE",  "LT",  "GT",   "LE",  "GE", "LTU", "GTU", "LEU", "GEU"}) {
    const std::string o = op;
    ExpectRunEqualsSteps(InFunction("LADDR 4 | LADDR 0 | LOAD | CONST 17 | " + o +
                                    " | DROP | DROP\n" + "LADDR 0 | LOAD | CONST 5 | " + o +
                                    " | LADDR 6 | XCHG | STOR\n" +
                                    "PADDR 0 | LOAD | CONST 0x8001 | " + o + " | DROP\n" +
                                    "GADDR 0 | LADDR 2 | LOAD | CONST 9 | " + o + " | STOR\n" +
                                    "LADDR 6 | CONST 0x8003 | LADDR 0 | LOAD | " + o + " | STOR"));
  }
}

TEST(FusedRuns, CountingLoopsStepAndTestInOne) {
  for (const char* op : {"AND", "EQ", "NE", "LT", "GT", "LE", "GE", "LTU", "GTU", "LEU", "GEU"}) {
    const std::string o = op;
    // Local 4 counts up from -3, by 1 while it compares to 2 one way or the
    // other, then by local 2 (3) while it compares to 4; local 6 bounds the
    // loops. Each loop is entered at its test.
    ExpectRunEqualsSteps(
        InFunction("LADDR 4 | CONST 0xFFFD | STOR | JMP test\n"
                   "step: LADDR 4 | DUP | LOAD | CONST 1 | ADD | STOR\n"
                   "test: LADDR 4 | LOAD | CONST 2 | " +
                   o + " | JMPF out\n" +
                   "LADDR 6 | DUP | LOAD | CONST 5 | ADD | STOR\n"
                   "LADDR 6 | LOAD | CONST 40 | LTU | JMPF out | JMP step\n"
                   "out: LADDR 4 | CONST 0xFFFD | STOR | JMP test2\n"
                   "step2: LADDR 4 | DUP | LOAD | LADDR 2 | LOAD | ADD | STOR\n"
                   "test2: LADDR 4 | LOAD | CONST 4 | " +
                   o + " | JMPF out2\n" +
                   "LADDR 6 | DUP | LOAD | CONST 5 | ADD | STOR\n"
                   "LADDR 6 | LOAD | CONST 80 | LTU | JMPF out2 | JMP step2\n"
                   "out2: SPCHK"));
  }
}

TEST(FusedRuns, CompoundAssignmentsAndPostSteps) {
  ExpectRunEqualsSteps(InFunction(R"(
          LADDR 2 | DUP | LOAD | CONST 7 | XOR | STOR
          PADDR 0 | DUP | LOAD | LADDR 2 | LOAD | SUB | STOR
          LADDR 6 | CONST 0x1234 | STOR
          PADDR 0 | DUP | LOAD | CONST 1 | ADD | XCHG | DROP
          PADDR 2 | DUP | LOAD | CONST 1 | SUB | XCHG | JMPF x
    x:    LADDR 0 | DUP | LOAD | CONST 2 | ADD | XCHG | LOADB | DROPB
          LADDR 6 | DUP | LOAD | CONST 3 | SUB | XCHG | LADDR 4 | XCHG | STOR)"));
}

TEST(FusedRuns, EveryLongOperatorWithAConstantALocalAndAStore) {
  for (const char* op :
       {"LADD", "LSUB", "LMUL", "LMULU", "LAND", "LOR", "LXOR", "LDIV", "LDIVU", "LMOD", "LMODU"}) {
    const std::string o = op;
    ExpectRunEqualsSteps(
        InFunction("LADDR 4 | CONSTL 0x80000000 | STORL\n"
                   "LADDR 0 | DUP | LOADL | CONSTL -7 | " +
                   o + " | STORL\n" + "LADDR 0 | LOADL | CONST 3 | LSGNEX | " + o +
                   " | LADDR 4 | XCHGL | DROPL\n" + "LADDR 4 | DUP | LOADL | CONSTL -1 | " + o +
                   " | STORL\n" + "GADDR 0 | PADDR 0 | LOADL | CONSTL 100000 | " + o +
                   " | STORL\n" + "LADDR 0 | DUP | LOADL | LADDR 4 | LOADL | " + o + " | STORL"));
  }
  for (const char* op : {"LSAR", "LSHR", "LSHL"}) {
    const std::string o = op;
    ExpectRunEqualsSteps(InFunction(
        "LADDR 4 | CONSTL 0x80000001 | STORL\n"
        "LADDR 4 | DUP | LOADL | CONST 3 | " +
        o + " | STORL\n" + "LADDR 0 | LOADL | CONST 33 | " + o + " | LADDR 4 | XCHGL | DROPL"));
  }
}

TEST(FusedRuns, ALongDivisionByAConstantZeroFaultsAtIt) {
  for (const char* op : {"LDIV", "LDIVU", "LMOD", "LMODU"}) {
    const std::string source = InFunction("LADDR 0 | DUP | LOADL | CONSTL 0 | " + std::string(op) +
                                          " | STORL\nLADDR 0 | CONST 1 | STOR");
    ExpectRunEqualsSteps(source);
    MachineUnderTest run(source);
    EXPECT_EQ(RunEnd::Stopped, run.vm.Run());
    // The body of f starts at 48; the division follows 10 bytes of it.
    EXPECT_EQ("division by zero at 58\n", run.io.Err()) << op;
  }
}

TEST(FusedRuns, ArraysCallsAndLongs) {
  ExpectRunEqualsSteps(InFunction(R"(
          LADDR 4 | CONST 0 | STOR
    fill: SPCHK | GADDR 0 | LADDR 4 | LOAD | ADD | CONSTB 0x5A | STORB
          GADDR 0 | LADDR 4 | LOAD | CONST 1 | SHL | ADD | LADDR 4 | LOAD | STOR
          LADDR 4 | DUP | LOAD | CONST 1 | ADD | STOR
          LADDR 4 | LOAD | CONST 3 | LTU | JMPF hop1 | JMP fill
    hop2: JMP sum
    hop1: JMP hop2
    sum:  LADDR 6 | GADDR 0 | LADDR 2 | LOAD | CONST 1 | SHL | ADD | LOAD | STOR
          LADDR 6 | GADDR 2 | LOAD | LADDR 0 | LOAD | CONST 1 | SHL | ADD | LOAD | STOR
          LADDR 0 | LOADL | PADDR 0 | LOADL | LADD | DROPL
          LADDR 0 | LADDR 0 | LOADL | CONSTL 1664525 | LMULU | CONST 0xFFF9 | LSGNEX | LADD | STORL
          LADDR 0 | DUP | LOADL | CONST 7 | LSGNEX | LXOR | CONSTL -2 | LAND | CONSTL 3 | LOR | STORL
          LADDR 0 | DUP | LOADL | CONSTL 9 | LSUB | CONSTL 9 | LMUL | STORL
          GADDR 2 | DUP | LOAD | CONST 7 | ADD | STOR
          LIFT | PRE 2 | CADDR g | CALL | POST | DROP
          LIFTB | PRE 1 | CADDR h | CALL | POST | DROPB)") +
                       "\ng: ENTER 0 | CONST 0x1234 | VALUE | LEAVE | RET"
                       "\nh: ENTER 0 | CONSTB 9 | VALUE | LEAVE | RET");
}

TEST(FusedRuns, CharElementsTestedByABranch) {
  // Local 4 walks over global bytes 0, 0x80, 5 and 0; local 6 counts the
  // ones that are not 0 (one of them negative once sign-extended).
  ExpectRunEqualsSteps(InFunction(R"(
          GADDR 1 | CONSTB 0x80 | STORB | GADDR 2 | CONSTB 5 | STORB
          LADDR 4 | CONST 0 | STOR | LADDR 6 | CONST 0 | STOR
    loop: GADDR 0 | LADDR 4 | LOAD | ADD | LOADB | SGNEX | JMPF next
          LADDR 6 | DUP | LOAD | CONST 1 | ADD | STOR
    next: LADDR 4 | DUP | LOAD | CONST 1 | ADD | STOR
          LADDR 4 | LOAD | CONST 4 | LTU | JMPF out | JMP loop
    out:)"));
}

TEST(FusedRuns, NeighbouringElementsComparedAndSwapped) {
  // One bubble pass over global words 9, 4, 7 with local 4 as the index and
  // local 6 the swap's temporary: elements at the index plus 0 and plus 1.
  ExpectRunEqualsSteps(InFunction(R"(
          GADDR 0 | CONST 9 | STOR | GADDR 2 | CONST 4 | STOR | GADDR 4 | CONST 7 | STOR
          LADDR 4 | CONST 0 | STOR
    loop: GADDR 0 | LADDR 4 | LOAD | CONST 1 | SHL | ADD | LOAD
          GADDR 0 | LADDR 4 | LOAD | CONST 1 | ADD | CONST 1 | SHL | ADD | LOAD | GT | JMPF next
          LADDR 6 | GADDR 0 | LADDR 4 | LOAD | CONST 1 | SHL | ADD | LOAD | STOR
          GADDR 0 | LADDR 4 | LOAD | CONST 1 | SHL | ADD
          GADDR 0 | LADDR 4 | LOAD | CONST 1 | ADD | CONST 1 | SHL | ADD | LOAD | STOR
          GADDR 0 | LADDR 4 | LOAD | CONST 1 | ADD | CONST 1 | SHL | ADD | LADDR 6 | LOAD | STOR
    next: LADDR 4 | DUP | LOAD | CONST 1 | ADD | STOR
          LADDR 4 | LOAD | CONST 2 | LTU | JMPF out | JMP loop
    out:)"));
}

TEST(FusedRuns, LocalsThatOverlapTheStackTop) {
  // With no locals, LADDR 0 is the stack top: the fused forms must read what
  // their own pushes wrote there. Each statement runs on its own, so that
  // what it leaves is not overwritten by the next.
  for (const char* statement : {
           "LADDR 0 | LOAD | LADDR 2 | LOAD | ADD | DROP",
           "LADDR 0 | DUP | LOAD | CONST 1 | ADD | STOR",
           "LADDR 2 | DUP | LOAD | CONST 1 | ADD | STOR",
           "LADDR 2 | DUP | LOAD | LADDR 4 | LOAD | ADD | STOR",
           "GADDR 0 | LADDR 2 | LOAD | CONST 1 | SHL | ADD | LOAD | DROP",
           "LADDR 0 | DUP | LOAD | CONST 1 | ADD | XCHG | DROP",
           "LADDR 2 | DUP | LOAD | CONST 1 | SUB | XCHG | DROP",
           "LADDR 0 | DUP | LOADL | CONSTL 3 | LADD | STORL",
           "LADDR 2 | DUP | LOAD | CONST 3 | XOR | STOR",
           "LADDR 2 | DUP | LOADL | LNOT | STORL",
           "LADDR 0 | LOADL | CONSTL 5 | LADD | DROPL",
           "LADDR 2 | LOADL | CONST 3 | LSHL | DROPL",
           "LADDR 0 | LADDR 2 | LOAD | CONST 1 | SHL | STOR",
           "LADDR 0 | LADDR 2 | LOAD | CONST 1 | SHL | DROP | DROP",
           "LADDR 2 | CONST 5 | STOR",
           "CONST 7 | LADDR 2 | LOAD | SUB | DROP",
           "LADDR 0 | LOAD | CONST 3 | XOR | DROP",
           "LADDR 0 | DUP | LOAD | CONST 1 | ADD | STOR | LADDR 0 | LOAD | CONST 9 | LTU | JMPF "
           "y\ny:",
           "LADDR 0 | LOAD | CONST 1 | EQ | JMPF x\nx:",
           "GADDR 0 | LADDR 2 | LOAD | ADD | LOADB | SGNEX | JMPF w\nw:",
           "GADDR 0 | LADDR 2 | LOAD | CONST 1 | ADD | CONST 1 | SHL | ADD | LOAD | DROP",
           "GADDR 0 | LADDR 0 | LOAD | CONST 3 | ADD | CONST 2 | SHL | ADD | DROP",
           "GADDR 0 | LADDR 4 | LOAD | CONST 1 | ADD | DROP",
           "LADDR 0 | GADDR 0 | LADDR 2 | LOAD | CONST 1 | SHL | ADD | LOAD | STOR",
           "LADDR 2 | LADDR 0 | LOAD | STOR",
           "LADDR 0 | LADDR 0 | LOAD | STOR",
           "GADDR 0xFFFF | LADDR 0 | LOAD | ADD | LOADB | SGNEX | JMPF v\nv:",
       }) {
    ExpectRunEqualsSteps(std::string("LIFTN 0 | CONST 0xFFFF | CONST 0 | JMP main\n"
                                     "main: ENTER 0\n") +
                         statement + "\nLEAVE | RET");
  }
}

TEST(FusedRuns, NearTheTopOfTheStack) {
  // The run goes through the warning zone and back: same warnings, same memory.
  const std::string source =
      "LIFTN 0xFFC0 | CONST 0xFFFF | CONST 0 | JMP main\n"
      "main: ENTER 8 | LADDR 0 | CONST 0 | STOR\n"
      "loop: CONSTL 1 | CONSTL 2 | CONSTL 3 | CONSTL 4 | CONSTL 5 | CONSTL 6 | CONSTL 7 | CONSTL 8 "
      "| CONSTL 9\n"
      "DROPN 36 | LADDR 0 | DUP | LOAD | CONST 1 | ADD | STOR\n"
      "LADDR 0 | LOAD | CONST 3 | LTU | JMPF out | JMP loop\n"
      "out: LEAVE | RET";
  ExpectRunEqualsSteps(source);
  MachineUnderTest m(source);
  m.vm.Run();
  EXPECT_NE(m.io.Err().find("stack overflow at "), std::string::npos);
}

// An instruction or a fused form that pops below address 0 and then pushes
// moves SP past 0xFFFF: the run ends with "stack overflow at" it, as a
// single step does. Each statement starts with the stack at `lift`.
TEST(FusedRuns, AStackPoppedBelowAddressZero) {
  struct Case {
    int lift;
    const char* statement;
  };
  const Case cases[] = {
      {0, "CONST 7 | ADD"},
      {0, "CONST 1 | SUB | STOR"},
      {2, "ADD"},
      {2, "ADD | LOAD"},
      {2, "ADD | STOR"},
      {2, "LT | JMPF x\nx:"},
      {0, "CONST 3 | LT | JMPF y\ny:"},
      {2, "XCHG"},
      {0, "CALL"},
      {4, "LADD"},
      {6, "LADD | STORL"},
      {0, "CONSTL 5 | LADD"},
      {0, "CONSTL 5 | LADD | STORL"},
      {2, "CONST 3 | SHL | ADD"},
      {4, "LLT"},
  };
  for (const Case& c : cases) {
    const std::string source =
        "LIFTN " + std::to_string(c.lift) + " | " + c.statement + "\nCONST 0xFFFF | JMPF end\nend:";
    ExpectRunEqualsSteps(source);
    MachineUnderTest run(source);
    EXPECT_EQ(run.vm.Run(), RunEnd::Stopped) << c.statement;
    EXPECT_NE(run.io.Err().find("stack overflow at "), std::string::npos) << c.statement;
  }
}

// A return through a corrupt frame: the stack passes through the warning's
// zone between the fused return's instructions, which the run warns about
// before each of them as single steps do. The frame's return address leads
// to the end of the program (0xFFFF, stored at 0xFFF2).
TEST(FusedRuns, AReturnThroughACorruptFrame) {
  const std::string startUp =
      "LIFTN 200 | CONST 0xFFFF | CONST 0 | JMP start\n"
      "start: ENTER 0 | GADDR 0xFFF2 | CONST 0xFFFF | STOR\n";
  // f overwrites the saved LP of its caller, which then returns through it.
  const std::string corruptCallersLp =
      "\nf: ENTER 0 | LADDR 0xFFFE | CONST 0xFFF8 | STOR | LEAVE | RET";
  for (const std::string& source : {
           // LEAVE | RET with LP corrupt
           startUp + "PRE 0 | CADDR f | CALL | POST | LEAVE | RET" + corruptCallersLp,
           // VALUE | LEAVE | RET with LP corrupt
           startUp + "LIFT | PRE 2 | CADDR g | CALL | POST | DROP | LEAVE | RET\n" +
               "g: ENTER 0 | PRE 0 | CADDR f | CALL | POST | CONST 5 | VALUE | LEAVE | RET" +
               corruptCallersLp,
           // VALUE | LEAVE | RET with the result size corrupt: the value
           // popped reaches below address 0, and its copy overwrites the
           // frames below, so the run ends through a call of 0xFFFE
           startUp + "LIFT | PRE 2 | CADDR h | CALL | POST | DROP | CADDR 0xFFFE | CALL\n" +
               "h: ENTER 0 | PADDR 0xFFFC | CONST 0xEC | STOR | CONST 5 | VALUE | LEAVE | RET",
       }) {
    ExpectRunEqualsSteps(source);
    MachineUnderTest run(source);
    run.vm.Run();
    EXPECT_NE(run.io.Err().find("stack overflow at "), std::string::npos) << source;
  }
}

}  // namespace
}  // namespace drovin::test
