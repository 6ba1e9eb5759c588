// The run loop: how runs end, the faults that end them, keys, and the walk
// over the call frames.
#include <gtest/gtest.h>

#include <algorithm>

#include "simulator/tests/vm_test_support.h"

namespace drovin::test {
namespace {

// Input for runs that should end by themselves: should one run away, the Q
// ends it at the first look at the keyboard.
constexpr const char* kGuard = "Q";

// Wraps a function body in the start-up frame that a linked image has.
std::string Program(const std::string& body) {
  return "LIFTN 0 | CONST 0xFFFF | CONST 0 | JMP main\nmain: ENTER 0\n" + body + "\nLEAVE | RET";
}

TEST(RunEnds, ReturnThroughTheStartUpFrameEndsQuietly) {
  MachineUnderTest m(Program("CONST 1 | DROP"), kGuard);
  EXPECT_EQ(m.vm.Start(), RunEnd::Normal);
  EXPECT_EQ(m.vm.PC, 0xFFFF);
  EXPECT_EQ(m.vm.SP, 0);
  EXPECT_EQ(m.io.Out(), "\n");
  EXPECT_EQ(m.io.Err(), "");
}

TEST(RunEnds, AtTheEndAddress) {
  MachineUnderTest m("JMP 0xFFFB", kGuard);  // 3 + 0xFFFB = 0xFFFE
  EXPECT_EQ(m.vm.Run(), RunEnd::EndAddress);
  EXPECT_EQ(m.io.Err(), "");
}

TEST(RunEnds, AddressesBetweenTheEndMarkersAreCode) {
  MachineUnderTest m("JMP 0xFFEF\nORG 0xFFF2\nJMP 9",
                     kGuard);  // to 0xFFF2, then to 0xFFF5 + 9 = 0xFFFE
  EXPECT_EQ(m.vm.Run(), RunEnd::EndAddress);
}

TEST(RunEnds, IllegalOpcodeStopsWithAMessage) {
  MachineUnderTest m("CONST 1 | DB 200 | CONST 2", kGuard);
  EXPECT_EQ(m.vm.Run(), RunEnd::Stopped);
  EXPECT_EQ(m.vm.PC, 0xFFF0);
  EXPECT_EQ(m.io.Err(), "illegal opcode 200 at 3\n");
}

TEST(RunEnds, CodePastTheImageIsErasedFlash) {
  MachineUnderTest m("CONST 1", kGuard);
  EXPECT_EQ(m.vm.Run(), RunEnd::Stopped);
  EXPECT_EQ(m.io.Err(), "illegal opcode 255 at 3\n");
}

TEST(RunEnds, StackOverflowIsWarnedBeforeEachInstruction) {
  MachineUnderTest m("LIFTN 0xFFF0 | CONST 1 | DROP | DROPB | JMP 0xFFF3",
                     kGuard);  // 11 + 0xFFF3 = 0xFFFE
  EXPECT_EQ(m.vm.Run(), RunEnd::EndAddress);
  EXPECT_EQ(m.io.Err(),
            "stack overflow at 3\n"
            "stack overflow at 6\n"
            "stack overflow at 7\n");
}

TEST(RunEnds, StackOverflowInTheWarningZoneGoesOn) {
  MachineUnderTest m("LIFTN 0xFFF0 | CONSTL 0x44332211 | DROPL | JMP 0xFFF2",
                     kGuard);  // 12 + 0xFFF2 = 0xFFFE
  EXPECT_EQ(m.vm.Run(), RunEnd::EndAddress);
  EXPECT_EQ(m.vm.ReadLong(0xFFF0), 0x44332211u);
  EXPECT_EQ(m.io.Err(),
            "stack overflow at 3\n"
            "stack overflow at 8\n"
            "stack overflow at 9\n"
            "stack overflow at 65534\n");
}

struct FaultCase {
  const char* code;
  const char* message;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.code; }

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, EndTheRunWithAMessage) {
  MachineUnderTest m(GetParam().code, kGuard);
  EXPECT_EQ(m.vm.Run(), RunEnd::Stopped);
  EXPECT_EQ(m.vm.PC, 0xFFF0);
  EXPECT_EQ(m.io.Err(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    DivisionByZero, Faults,
    ::testing::Values(FaultCase{"CONST 1 | CONST 0 | DIV", "division by zero at 6\n"},
                      FaultCase{"CONST 1 | CONST 0 | DIVU", "division by zero at 6\n"},
                      FaultCase{"CONST 1 | CONST 0 | MOD", "division by zero at 6\n"},
                      FaultCase{"CONST 1 | CONST 0 | MODU", "division by zero at 6\n"},
                      FaultCase{"CONSTL 1 | CONSTL 0x100000000 | LDIV", "division by zero at 10\n"},
                      FaultCase{"CONSTL 1 | CONSTL 0 | LDIVU", "division by zero at 10\n"},
                      FaultCase{"CONSTL 1 | CONSTL 0 | LMOD", "division by zero at 10\n"},
                      FaultCase{"CONSTL 1 | CONSTL 0 | LMODU", "division by zero at 10\n"}));

INSTANTIATE_TEST_SUITE_P(
    UnknownLibraryCalls, Faults,
    ::testing::Values(FaultCase{"CONST 0 | SYSCALL 141", "illegal syscall 141 at 3\n"},
                      FaultCase{"SYSCALL 0x7FFF", "illegal syscall 32767 at 0\n"},
                      FaultCase{"SYSCALL 0x803D", "illegal syscall 32829 at 0\n"},
                      FaultCase{"SYSCALL 0xFFFF", "illegal syscall 65535 at 0\n"},
                      FaultCase{"SYSOP 14", "illegal sysop 14 at 0\n"},
                      FaultCase{"SYSOP 255", "illegal sysop 255 at 0\n"}));

// An instruction that moves SP past 0xFFFF ends the run: the stack would go
// on over the globals. Named once, also when it starts in the warning zone.
class StackWrap : public ::testing::TestWithParam<FaultCase> {};

TEST_P(StackWrap, EndsTheRunBeforeTheGlobalsAreOverwritten) {
  // A global word at address 0 that a wrapped stack would overwrite first.
  MachineUnderTest m(std::string("LIFTN 2 | GADDR 0 | CONST 0x1234 | STOR\n") + GetParam().code,
                     kGuard);
  EXPECT_EQ(m.vm.Run(), RunEnd::Stopped);
  EXPECT_EQ(m.vm.PC, 0xFFF0);
  EXPECT_EQ(m.io.Err(), GetParam().message);
  EXPECT_EQ(m.vm.ReadWord(0), 0x1234);
}

INSTANTIATE_TEST_SUITE_P(
    Instructions, StackWrap,
    ::testing::Values(
        FaultCase{"LIFTN 0xFFFC | CONSTL 1", "stack overflow at 13\n"},
        FaultCase{"LIFTN 0xFFFD | CONST 1", "stack overflow at 13\n"},
        FaultCase{"LIFTN 0xFFFC | LIFTB | LIFTB", "stack overflow at 13\nstack overflow at 14\n"},
        FaultCase{"LIFTN 0xFF00 | ENTER 0xFC", "stack overflow at 13\n"},
        FaultCase{"LIFTN 0xFF00 | LIFTN 0xFF", "stack overflow at 13\n"},
        FaultCase{"LIFTN 0xFF00 | CONSTN \"abc\" | LIFTN 0xFC", "stack overflow at 19\n"},
        FaultCase{"LIFTN 0xFF00 | GADDR 0 | LOADN 0x100", "stack overflow at 16\n"},
        FaultCase{"LIFTN 0xFFEC | PRE 0 | CONSTL 1 | CONSTL 1 | CONSTL 1 | CONSTL 1",
                  "stack overflow at 16\nstack overflow at 21\nstack overflow at 26\nstack "
                  "overflow at 31\n"},
        FaultCase{"LIFTN 0xFFFD | SYSOP 4", "stack overflow at 13\n"},  // rand pushes its word
        // The builtins that only leave a zero result push it the same way.
        FaultCase{"LIFTN 0xFFFD | SYSOP 11", "stack overflow at 13\n"},  // _GetGlobalTimer: a long
        FaultCase{"LIFTN 0xFFFA | CONSTB 1 | SYSOP 13",
                  "stack overflow at 13\nstack overflow at 15\n"},  // _SetGlobalTimerWakeup
        // A word or a long for one of its size: past 0xFFFF only from below 0.
        FaultCase{"DROP | SYSOP 7", "stack overflow at 11\n"},     // _ReadPin
        FaultCase{"DROP | SYSOP 12", "stack overflow at 11\n"}));  // _SetGlobalTimer

TEST(StackWrap, DeepRecursionThroughABigFrameStops) {
  // f(n) has 100 bytes of locals and calls f(n - 1) until n is 0: 700 levels
  // need 77,000 bytes of stack.
  MachineUnderTest m(R"(
          LIFTN 2 | GADDR 0 | CONST 0x1234 | STOR
          CONST 0xFFFF | CONST 0 | JMP main
    main: ENTER 0
          PRE 0 | CONST 700 | CADDR f | CALL | POST
          LEAVE | RET
    f:    ENTER 100
          PADDR 0 | LOAD | JMPF done
          PRE 0 | PADDR 0 | LOAD | CONST 1 | SUB | CADDR f | CALL | POST
    done: LEAVE | RET)");
  EXPECT_EQ(m.vm.Start(), RunEnd::Stopped);
  const std::string err = m.io.Err();
  EXPECT_EQ(err.substr(err.rfind("stack overflow at ")),
            "stack overflow at 52\n");  // the CONST 1 in f
  EXPECT_EQ(m.vm.ReadWord(0), 0x1234);
}

TEST(StackWrap, EndsASingleStep) {
  MachineUnderTest m("CONST 1 | CONST 2");
  m.vm.SP = 0xFFFF;
  m.vm.Step();
  EXPECT_EQ(m.vm.PC, 0xFFF0);
  EXPECT_EQ(m.vm.SP, 0xFFFF);
  EXPECT_EQ(m.io.Err(), "stack overflow at 0\n");
}

TEST(Keys, QEndsTheRun) {
  for (const char* keys : {"Q", "q"}) {
    MachineUnderTest m("loop: JMP loop", keys);
    EXPECT_EQ(m.vm.Run(), RunEnd::Quit) << keys;
    EXPECT_EQ(m.io.Err(), "");
  }
}

TEST(Keys, ScriptedKeysStayForTheProgram) {
  // About 6000 instructions: one look at the keyboard, which must not take
  // the program's next input byte.
  MachineUnderTest m(Program("CONST 1500 | loop: CONST 1 | SUB | DUP | JMPT loop | DROP"), "xy");
  EXPECT_EQ(m.vm.Start(), RunEnd::Normal);
  EXPECT_EQ(m.io.console().ReadKey(), 'x');
}

// main calls f(7), f calls g; the walk starts inside g.
constexpr const char* kCallChain = R"(
        LIFTN 0 | CONST 0xFFFF | CONST 0 | JMP main
  main: ENTER 2
        PRE 0 | CONST 7 | CADDR f | CALL | POST
        LEAVE | RET
  f:    ENTER 0
        PRE 0 | CADDR g | CALL | POST
        LEAVE | RET
  g:    ENTER 4
  in_g: LEAVE | RET)";

std::string CallStackText(MachineUnderTest& m) {
  DumpCallStack(m.vm);
  return m.io.Out();
}

TEST(CallStack, WalksTheFramesToTheStartUpFrame) {
  MachineUnderTest m(kCallChain);
  const uint16_t inG = 44;
  m.StepTo(inG);
  // main: LP 6; f: PP 12 (its argument), LP 20; g: PP 24, LP 30.
  EXPECT_EQ(CallStackText(m),
            "\t   44: (0018) 001E \n"
            "\t   38: (000C) 0014 \n"
            "\t   25: (0000) 0006 \n");
  EXPECT_EQ(m.vm.PC, inG);  // the machine is not changed
}

TEST(CallStack, StepsOverALibraryFunctionsFrame) {
  MachineUnderTest m(kCallChain);
  m.StepTo(44);
  // What SYSCALL does before its stub runs: PRE, then save PP and take NP.
  m.vm.PushWord(0);
  m.vm.PushWord(m.vm.NP);
  m.vm.NP = m.vm.SP;
  m.vm.PushWord(m.vm.PP);
  m.vm.PP = m.vm.NP;
  EXPECT_EQ(CallStackText(m),
            "\t   44: (0026) 001E \n"
            "\t   44: (0018) 001E \n"
            "\t   38: (000C) 0014 \n"
            "\t   25: (0000) 0006 \n");
}

TEST(CallStack, EndsOnCorruptFrames) {
  MachineUnderTest m("RET");
  // Every frame link points back at itself.
  m.vm.LP = 0x0100;
  m.vm.WriteWord(0x00FA, 5);       // return address
  m.vm.WriteWord(0x00FC, 0);       // PP
  m.vm.WriteWord(0x00FE, 0x0100);  // LP
  const std::string text = CallStackText(m);
  const auto lines = std::count(text.begin(), text.end(), '\n');
  EXPECT_GT(lines, 1);
  EXPECT_LE(lines, 0x8000);
}

TEST(CallStack, UsesTheCurrentMachine) {
  MachineUnderTest m(kCallChain);
  m.StepTo(44);
  CurrentMachine = &m.vm;
  DumpCallStack();
  CurrentMachine = nullptr;
  EXPECT_EQ(m.io.Out().substr(0, 19), "\t   44: (0018) 001E");
}

}  // namespace
}  // namespace drovin::test
