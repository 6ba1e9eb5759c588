/*
 * Checks the opcode table, the size rule and the address arithmetic of the instruction set against
 * values written out by hand. The tests share no state and can run in any order.
 */
#include "compiler/vmisa/opcodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(Opcodes, NumbersAndMnemonicsOfEachBlock) {
  struct Case {
    unsigned op;
    const char* mnemonic;
    vm::Operand operand;
  };
  // The numbers are literals, not enumerators, so inserting or moving an opcode makes the test
  // fail instead of shifting along with it.
  const Case cases[] = {
      {0, "LOADB", vm::Operand::None},        {9, "CONST", vm::Operand::Word},
      {16, "CONSTL", vm::Operand::Long},      {19, "DUPL", vm::Operand::None},
      {23, "CONSTN", vm::Operand::CountData}, {26, "INIT", vm::Operand::CountData},
      {28, "ENTER", vm::Operand::Count},      {33, "SYSCALL", vm::Operand::Word},
      {34, "SYSOP", vm::Operand::Byte},       {37, "JMP", vm::Operand::Displacement},
      {40, "JMPTBL", vm::Operand::Table},     {45, "FADDR", vm::Operand::Long},
      {46, "ADD", vm::Operand::None},         {71, "GEU", vm::Operand::None},
      {74, "TRUNC", vm::Operand::None},       {75, "LADD", vm::Operand::None},
      {100, "LGEU", vm::Operand::None},       {103, "LTRUNC", vm::Operand::None},
      {104, "SPCHK", vm::Operand::None},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(vm::Info(c.op).mnemonic, c.mnemonic) << c.op;
    EXPECT_EQ(vm::Info(c.op).operand, c.operand) << c.op;
  }
  // 105 is the first byte value past the last opcode, SPCHK at 104.
  EXPECT_FALSE(vm::IsOpcode(105));
  // Every 32-bit arithmetic mnemonic is its 16-bit one with an L in front.
  for (unsigned op = vm::ADD; op <= vm::GEU; ++op)
    EXPECT_EQ(std::string("L") + vm::Info(op).mnemonic, vm::Info(op + vm::kLongDelta).mnemonic);
}

TEST(Opcodes, SizeRulePicksTheForm) {
  EXPECT_EQ(vm::BySize(vm::SizedOp::Load, 1).op, vm::LOADB);
  EXPECT_EQ(vm::BySize(vm::SizedOp::Store, 2).op, vm::STOR);
  EXPECT_EQ(vm::BySize(vm::SizedOp::Drop, 4).op, vm::DROPL);
  // No form is made for 3 bytes, so the N form carries the size; 8 and 0 below take the same way.
  auto n = vm::BySize(vm::SizedOp::Exchange, 3);
  EXPECT_EQ(n.op, vm::XCHGN);
  EXPECT_TRUE(n.hasCount);
  EXPECT_EQ(vm::BySize(vm::SizedOp::Const, 8).op, vm::CONSTN);
  EXPECT_EQ(vm::BySize(vm::SizedOp::Lift, 0).op, vm::LIFTN);
}

TEST(Opcodes, JumpsAndLengthsWrapAtTheTopOfCode) {
  EXPECT_EQ(vm::JumpDisplacement(0x100, 0x103), 0);
  // The jump ends at 0x103, and 0x0F0 - 0x103 = -0x13.
  EXPECT_EQ(vm::JumpDisplacement(0x100, 0x0F0), -0x13);
  // 0xFFFE + 3 = 0x10001, which wraps to 0x0001.
  EXPECT_EQ(vm::JumpTarget(0xFFFE, 0), 0x0001);

  // The buffer spans exactly the 64 KB code space, so a read that failed to wrap would leave it.
  std::vector<uint8_t> code(0x10000, 0xFF);
  code[0xFFFF] = vm::INIT;  // count straddles the end of the code space
  code[0x0000] = 0x05;
  code[0x0001] = 0x00;
  // The count comes from addresses 0 and 1 and is 5: 3 + 5 = 8.
  EXPECT_EQ(vm::InstructionLength(code.data(), 0xFFFF), 8u);
  code[0x10] = vm::JMPTBL;
  code[0x11] = 8;
  code[0x12] = 0;
  // Size 8 stands for two entries of 4 bytes: 3 + 8 = 11.
  EXPECT_EQ(vm::InstructionLength(code.data(), 0x10), 11u);
  code[0x20] = vm::FADDR;
  EXPECT_EQ(vm::InstructionLength(code.data(), 0x20), 5u);
}

}  // namespace
