/*
 * Holds the constant tables behind the instruction set and the lookups over them. One table,
 * indexed by opcode number, gives the mnemonic and operand form; the other turns a sized operation
 * and a byte count into an opcode. InstructionLength takes the operand form from the first table
 * and reads operand bytes only where data of varying length follows.
 */
#include "compiler/vmisa/opcodes.h"

namespace vm {
namespace {

using O = Operand;

// The position of a row is its opcode number, so the rows must keep the order of the Opcode
// enumeration; two swapped rows would still compile. A row too many is a compile error, but a row
// too few leaves the last entry with a null mnemonic.
constexpr OpcodeInfo kInfo[kOpcodeCount] = {
    {"LOADB", O::None},        {"STORB", O::None},       {"XCHGB", O::None},
    {"CONSTB", O::Byte},       {"LIFTB", O::None},       {"DROPB", O::None},
    {"LOAD", O::None},         {"STOR", O::None},        {"XCHG", O::None},
    {"CONST", O::Word},        {"LIFT", O::None},        {"DROP", O::None},
    {"DUP", O::None},          {"LOADL", O::None},       {"STORL", O::None},
    {"XCHGL", O::None},        {"CONSTL", O::Long},      {"LIFTL", O::None},
    {"DROPL", O::None},        {"DUPL", O::None},        {"LOADN", O::Count},
    {"STORN", O::Count},       {"XCHGN", O::Count},      {"CONSTN", O::CountData},
    {"LIFTN", O::Count},       {"DROPN", O::Count},      {"INIT", O::CountData},
    {"ZERO", O::Count},        {"ENTER", O::Count},      {"LEAVE", O::None},
    {"PRE", O::Word},          {"POST", O::None},        {"CALL", O::None},
    {"SYSCALL", O::Word},      {"SYSOP", O::Byte},       {"RET", O::None},
    {"VALUE", O::None},        {"JMP", O::Displacement}, {"JMPT", O::Displacement},
    {"JMPF", O::Displacement}, {"JMPTBL", O::Table},     {"GADDR", O::Word},
    {"PADDR", O::Word},        {"LADDR", O::Word},       {"CADDR", O::Word},
    {"FADDR", O::Long},        {"ADD", O::None},         {"SUB", O::None},
    {"MUL", O::None},          {"MULU", O::None},        {"DIV", O::None},
    {"DIVU", O::None},         {"MOD", O::None},         {"MODU", O::None},
    {"NEG", O::None},          {"NOT", O::None},         {"AND", O::None},
    {"OR", O::None},           {"XOR", O::None},         {"SAR", O::None},
    {"SHR", O::None},          {"SHL", O::None},         {"EQ", O::None},
    {"NE", O::None},           {"LT", O::None},          {"GT", O::None},
    {"LE", O::None},           {"GE", O::None},          {"LTU", O::None},
    {"GTU", O::None},          {"LEU", O::None},         {"GEU", O::None},
    {"SGNEX", O::None},        {"ZFILL", O::None},       {"TRUNC", O::None},
    {"LADD", O::None},         {"LSUB", O::None},        {"LMUL", O::None},
    {"LMULU", O::None},        {"LDIV", O::None},        {"LDIVU", O::None},
    {"LMOD", O::None},         {"LMODU", O::None},       {"LNEG", O::None},
    {"LNOT", O::None},         {"LAND", O::None},        {"LOR", O::None},
    {"LXOR", O::None},         {"LSAR", O::None},        {"LSHR", O::None},
    {"LSHL", O::None},         {"LEQ", O::None},         {"LNE", O::None},
    {"LLT", O::None},          {"LGT", O::None},         {"LLE", O::None},
    {"LGE", O::None},          {"LLTU", O::None},        {"LGTU", O::None},
    {"LLEU", O::None},         {"LGEU", O::None},        {"LSGNEX", O::None},
    {"LZFILL", O::None},       {"LTRUNC", O::None},      {"SPCHK", O::None},
};

// Opcodes of each sized operation, indexed B, word, L, N.
constexpr Opcode kSized[][4] = {
    /* Load     */ {LOADB, LOAD, LOADL, LOADN},
    /* Store    */ {STORB, STOR, STORL, STORN},
    /* Exchange */ {XCHGB, XCHG, XCHGL, XCHGN},
    /* Lift     */ {LIFTB, LIFT, LIFTL, LIFTN},
    /* Drop     */ {DROPB, DROP, DROPL, DROPN},
    /* Const    */ {CONSTB, CONST, CONSTL, CONSTN},
};

}  // namespace

// The reference points into the constant table and stays valid for the whole run. The index is not
// checked here.
const OpcodeInfo& Info(unsigned op) { return kInfo[op]; }

SizedOpcode BySize(SizedOp kind, unsigned size) {
  // The enumerator's value is the row number, so SizedOp and the rows of kSized must stay in the
  // same order.
  const Opcode* row = kSized[static_cast<int>(kind)];
  switch (size) {
    case 1: return {row[0], false};
    case 2: return {row[1], false};
    case 4: return {row[2], false};
    // Sizes such as 0, 3 and 8 land here. The opcode alone does not tell the size, so hasCount
    // reminds the caller to write it as the operand.
    default: return {row[3], true};
  }
}

uint32_t InstructionLength(const uint8_t* code, uint16_t at) {
  // The cast wraps the address: an opcode at 0xFFFF has its operand at 0x0000.
  const uint16_t operand = static_cast<uint16_t>(at + 1);
  switch (kInfo[code[at]].operand) {
    case O::None: return 1;
    case O::Byte: return 2;
    case O::Word:
    case O::Count:
    case O::Displacement: return 3;
    case O::Long: return 5;
    case O::CountData:
    // The 3 covers the opcode and the 16-bit count. A table of two entries has size 8 and so
    // length 11. The sum can reach 3 + 0xFFFF = 0x10002, which is why the result is wider than an
    // address.
    case O::Table: return 3u + ReadWord(code, operand);
  }
  // The cases name every Operand form, so this is reached only by a value outside the enumeration.
  return 1;
}

}  // namespace vm
