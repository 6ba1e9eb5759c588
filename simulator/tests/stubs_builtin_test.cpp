// The builtins that compute, on the stack top.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "simulator/tests/stubs_harness.h"

namespace drovin::test {
namespace {

// Operand bytes go onto the machine's stack, one entry of BuiltinFunctionTable is called directly,
// and the bytes it leaves are compared with a list packed by Args. Division by zero is judged by
// the error text and PC instead. RunBuiltin carries the calls, and NextRandom builds on it. The
// table-driven tests take a new machine per case; the rand test keeps one machine from seeding
// through drawing.
constexpr uint16_t kTop = 0x0300;

// The values index BuiltinFunctionTable, so they must follow its order.
enum Builtin { kDiv = 0, kLdiv = 1, kAbs = 2, kLabs = 3, kRand = 4, kSrand = 5 };

// Runs a builtin over the operand bytes pushed at kTop; returns the stack from kTop.
std::vector<uint8_t> RunBuiltin(StubCall& call, int number, const Args& operands) {
  call.vm.SP = kTop;
  call.vm.PushBlock(operands.bytes().data(), operands.bytes().size());
  BuiltinFunctionTable[number](call.vm);
  // The stack grows upward, so SP - kTop is the size of what was left: two words from kDiv give 4
  // bytes.
  std::vector<uint8_t> stack(static_cast<uint16_t>(call.vm.SP - kTop));
  call.vm.ReadBlock(kTop, stack.data(), stack.size());
  return stack;
}

uint16_t NextRandom(StubCall& call) {
  // The word is pushed low byte first; at() throws if fewer than two bytes came back.
  const std::vector<uint8_t> pushed = RunBuiltin(call, kRand, Args());
  return static_cast<uint16_t>(pushed.at(0) | pushed.at(1) << 8);
}

std::vector<uint8_t> Bytes(const Args& args) { return args.bytes(); }

TEST(Builtins, DivideLeavesQuotientBelowRemainder) {
  struct Case {
    int number;
    Args operands, results;
  };
  // The dividend is pushed before the divisor. Quotients truncate toward zero and the remainder
  // takes the dividend's sign: -7 / 2 gives -3 and -1, 7 / -2 gives -3 and 1. -32768 / -1
  // overflows 16 bits, so the quotient stays 0x8000 with remainder 0.
  const Case cases[] = {
      {kDiv, Args().Word(static_cast<uint16_t>(-7)).Word(2),
       Args().Word(static_cast<uint16_t>(-3)).Word(static_cast<uint16_t>(-1))},
      {kDiv, Args().Word(7).Word(static_cast<uint16_t>(-2)),
       Args().Word(static_cast<uint16_t>(-3)).Word(1)},
      {kDiv, Args().Word(0x8000).Word(0xFFFF), Args().Word(0x8000).Word(0)},
      {kLdiv, Args().Long(static_cast<uint32_t>(-7)).Long(2),
       Args().Long(static_cast<uint32_t>(-3)).Long(static_cast<uint32_t>(-1))},
      {kLdiv, Args().Long(100000).Long(7), Args().Long(14285).Long(5)},
      {kLdiv, Args().Long(0x80000000).Long(0xFFFFFFFF), Args().Long(0x80000000).Long(0)},
  };
  for (const Case& c : cases) {
    StubCall call;
    EXPECT_EQ(RunBuiltin(call, c.number, c.operands), Bytes(c.results));
  }
}

TEST(Builtins, DivisionByZeroStopsTheRun) {
  for (int number : {kDiv, kLdiv}) {
    StubCall call;
    call.vm.OpAddress = 77;
    RunBuiltin(call, number, number == kDiv ? Args().Word(5).Word(0) : Args().Long(5).Long(0));
    EXPECT_EQ(call.io.Err(), "division by zero at 77\n");
    EXPECT_EQ(call.vm.PC, kStopAddress);
  }
}

TEST(Builtins, AbsoluteValueKeepsTheMinimum) {
  struct Case {
    int number;
    Args operand, result;
  };
  // +32768 does not fit a signed word, so 0x8000 comes back unchanged; the long minimum behaves
  // alike.
  const Case cases[] = {
      {kAbs, Args().Word(static_cast<uint16_t>(-5)), Args().Word(5)},
      {kAbs, Args().Word(5), Args().Word(5)},
      {kAbs, Args().Word(0x8000), Args().Word(0x8000)},
      {kLabs, Args().Long(static_cast<uint32_t>(-70000)), Args().Long(70000)},
      {kLabs, Args().Long(0x80000000), Args().Long(0x80000000)},
  };
  for (const Case& c : cases) {
    StubCall call;
    EXPECT_EQ(RunBuiltin(call, c.number, c.operand), Bytes(c.result));
  }
}

// The same seed gives the same numbers on every host: the sequence is fixed.
TEST(Builtins, RandIsAFixedSequence) {
  StubCall call;
  RunBuiltin(call, kSrand, Args().Word(1));
  std::vector<uint16_t> numbers;
  for (int i = 0; i < 3; ++i) numbers.push_back(NextRandom(call));
  EXPECT_EQ(numbers, (std::vector<uint16_t>{41, 18467, 6334}));

  RunBuiltin(call, kSrand, Args().Word(0xFFFF));
  uint16_t highest = 0;
  for (int i = 0; i < 1000; ++i) highest = std::max(highest, NextRandom(call));
  // The two bounds together pin a 15-bit range: a set top bit breaks the first, a narrower range
  // the second.
  EXPECT_LE(highest, 32767);
  EXPECT_GT(highest, 30000);
}

}  // namespace
}  // namespace drovin::test
