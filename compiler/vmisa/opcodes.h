// The instruction set of the Tolvane virtual machine.
//
// One opcode byte (0 to 104) followed by a little-endian operand. This header is
// the only place that numbers the instructions, names them and gives their
// operand forms; the code generator, the simulator and its listing all read it.
#pragma once

#include <cstdint>

namespace vm {

enum Opcode : uint8_t {
  LOADB,
  STORB,
  XCHGB,
  CONSTB,
  LIFTB,
  DROPB,
  LOAD,
  STOR,
  XCHG,
  CONST,
  LIFT,
  DROP,
  DUP,
  LOADL,
  STORL,
  XCHGL,
  CONSTL,
  LIFTL,
  DROPL,
  DUPL,
  LOADN,
  STORN,
  XCHGN,
  CONSTN,
  LIFTN,
  DROPN,
  INIT,
  ZERO,
  ENTER,
  LEAVE,
  PRE,
  POST,
  CALL,
  SYSCALL,
  SYSOP,
  RET,
  VALUE,
  JMP,
  JMPT,
  JMPF,
  JMPTBL,
  GADDR,
  PADDR,
  LADDR,
  CADDR,
  FADDR,
  // 16-bit arithmetic and comparisons (46 to 71).
  ADD,
  SUB,
  MUL,
  MULU,
  DIV,
  DIVU,
  MOD,
  MODU,
  NEG,
  NOT,
  AND,
  OR,
  XOR,
  SAR,
  SHR,
  SHL,
  EQ,
  NE,
  LT,
  GT,
  LE,
  GE,
  LTU,
  GTU,
  LEU,
  GEU,
  SGNEX,
  ZFILL,
  TRUNC,
  // 32-bit arithmetic and comparisons (75 to 100): the 16-bit op plus 29.
  LADD,
  LSUB,
  LMUL,
  LMULU,
  LDIV,
  LDIVU,
  LMOD,
  LMODU,
  LNEG,
  LNOT,
  LAND,
  LOR,
  LXOR,
  LSAR,
  LSHR,
  LSHL,
  LEQ,
  LNE,
  LLT,
  LGT,
  LLE,
  LGE,
  LLTU,
  LGTU,
  LLEU,
  LGEU,
  LSGNEX,
  LZFILL,
  LTRUNC,
  SPCHK,
};

inline constexpr int kOpcodeCount = 105;

// Distance from a 16-bit arithmetic or comparison opcode to its 32-bit form.
inline constexpr int kLongDelta = LADD - ADD;
static_assert(kLongDelta == 29 && LGEU == GEU + kLongDelta && SPCHK == 104);

// The forms of operand that follow an opcode.
enum class Operand : uint8_t {
  None,          // nothing
  Byte,          // unsigned 8-bit value
  Word,          // 16-bit value
  Long,          // 32-bit value
  Count,         // 16-bit byte count n
  CountData,     // 16-bit byte count n, then n data bytes
  Displacement,  // signed 16-bit, counted from the address after the operand
  Table,         // 16-bit size (4 per entry), then {key, displacement} entries
};

struct OpcodeInfo {
  const char* mnemonic;
  Operand operand;
};

inline bool IsOpcode(unsigned byte) { return byte < kOpcodeCount; }

// Mnemonic and operand form of an opcode; op must satisfy IsOpcode.
const OpcodeInfo& Info(unsigned op);

// The 32-bit form of a 16-bit arithmetic or comparison opcode (ADD..GEU).
inline Opcode ToLong(Opcode op16) { return static_cast<Opcode>(op16 + kLongDelta); }

// The size rule: 1 byte picks the B form, 2 the word form, 4 the L form, any
// other size the N form with the size as its count operand.
enum class SizedOp : uint8_t { Load, Store, Exchange, Lift, Drop, Const };

struct SizedOpcode {
  Opcode op;
  bool hasCount;  // the N form: the size follows as a 16-bit count
};

SizedOpcode BySize(SizedOp kind, unsigned size);

// Relative jumps: the displacement counts from the address after the operand.
inline constexpr unsigned kJumpLength = 3;
inline int16_t JumpDisplacement(uint16_t opAddress, uint16_t target) {
  return static_cast<int16_t>(static_cast<uint16_t>(target - (opAddress + kJumpLength)));
}
inline uint16_t JumpTarget(uint16_t opAddress, int16_t displacement) {
  return static_cast<uint16_t>(opAddress + kJumpLength + displacement);
}

// Little-endian reads from a 64 KB code space; addresses wrap modulo 0x10000.
inline uint16_t ReadWord(const uint8_t* code, uint16_t at) {
  return static_cast<uint16_t>(code[at] | code[static_cast<uint16_t>(at + 1)] << 8);
}
inline uint32_t ReadLong(const uint8_t* code, uint16_t at) {
  return static_cast<uint32_t>(ReadWord(code, at)) |
         static_cast<uint32_t>(ReadWord(code, static_cast<uint16_t>(at + 2))) << 16;
}

// Total length in bytes (opcode included) of the instruction at `at` in a
// 64 KB code space; the count of CountData and the size of Table are read from
// the code. The opcode byte must satisfy IsOpcode.
uint32_t InstructionLength(const uint8_t* code, uint16_t at);

}  // namespace vm
