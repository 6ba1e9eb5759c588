// Constant folding: an operation on two constants is computed at compile time
// and its code replaced by one push of the result. The result is the value
// the VM's instruction would leave: 32-bit arithmetic reduced to the result
// type's width, shift counts taken modulo 32. A division whose result the VM
// does not define (by zero, or the most negative long by -1) is not folded:
// the instruction is emitted and runs.
#include <cstdint>

#include "compiler/code_check.h"
#include "compiler/generator.h"
#include "compiler/parser.h"
#include "compiler/vmisa/opcodes.h"

namespace Keelo {

namespace {

bool IsComparison(int op) { return op >= tkEqualEqual && op <= tkGreatEqual; }
bool IsShift(int op) { return op == tkShiftLeft || op == tkShiftRight; }
bool IsDivision(int op) { return op == tkSlash || op == tkPercent; }

// Whether the VM defines the quotient and remainder of a / b at this width.
bool DivisionDefined(uint32_t a, uint32_t b, bool isSigned, bool isLong) {
  if (b == 0) return false;
  return !(isSigned && isLong && a == 0x80000000u && b == 0xFFFFFFFFu);
}

// The 32-bit result of a foldable operation.
uint32_t Fold(int op, uint32_t a, uint32_t b, bool isSigned, bool leftSigned) {
  int32_t sa = static_cast<int32_t>(a), sb = static_cast<int32_t>(b);
  unsigned count = b & 31;
  switch (op) {
    case tkPlus: return a + b;
    case tkMinus: return a - b;
    case tkTimes: return a * b;
    case tkSlash:
      if (!isSigned) return a / b;
      // 16-bit -32768 / -1 is 32768 here; the width reduction gives the VM's -32768.
      return static_cast<uint32_t>(static_cast<int64_t>(sa) / sb);
    case tkPercent:
      if (!isSigned) return a % b;
      return static_cast<uint32_t>(static_cast<int64_t>(sa) % sb);
    case tkBAnd: return a & b;
    case tkBOr: return a | b;
    case tkBXor: return a ^ b;
    case tkShiftLeft: return a << count;
    case tkShiftRight: return leftSigned ? static_cast<uint32_t>(sa >> count) : a >> count;
    case tkEqualEqual: return a == b;
    case tkNotEqual: return a != b;
    case tkLessThan: return isSigned ? sa < sb : a < b;
    case tkGreatThan: return isSigned ? sa > sb : a > b;
    case tkLessEqual: return isSigned ? sa <= sb : a <= b;
    case tkGreatEqual: return isSigned ? sa >= sb : a >= b;
  }
  return 0;
}

bool Foldable(int op) {
  switch (op) {
    case tkPlus:
    case tkMinus:
    case tkTimes:
    case tkSlash:
    case tkPercent:
    case tkBAnd:
    case tkBOr:
    case tkBXor:
    case tkShiftLeft:
    case tkShiftRight: return true;
  }
  return IsComparison(op);
}

}  // namespace

void Parser::ReplaceFilled(StackValue& result, int op, int start, StackValue& sval1,
                           StackValue& sval2) {
  PARSER_CHECK(sval1.IsFilled() && sval2.IsFilled());
  if (!Foldable(op)) PARSER_CHECK(("case unexpected", false));
  bool isSigned = IsSigned(sval1.type) && IsSigned(sval2.type);
  bool isLong = IsLong(sval1.type) || IsLong(sval2.type);
  bool leftSigned = IsSigned(sval1.type);

  // A comparison gives a signed int; a shift the left operand's signedness.
  const bool comparison = IsComparison(op);
  const bool resultSigned = comparison || (IsShift(op) ? leftSigned : isSigned);
  const StrongRef<Type>& type =
      isLong && !comparison ? sharedTypes.Long(resultSigned) : sharedTypes.Int(resultSigned);

  if (IsDivision(op) && !DivisionDefined(sval1.value, sval2.value, isSigned, isLong)) {
    // Left to run: the operands' pushes stay and the instruction follows.
    codeGen->EmitByte(toCode(op, isLong, isSigned));
    result.Reset(type);
    return;
  }

  uint32_t v = Fold(op, sval1.value, sval2.value, isSigned, leftSigned);
  result.AssignConstant(type, v);
  codeGen->Truncate(start);
  if (type->size == 4)
    codeGen->EmitOp32(vm::CONSTL, result.value);
  else
    codeGen->EmitOp16(vm::CONST, result.value & 0xFFFF);
}

void Parser::ReplaceFilledResult(int start, bool sideEffects, StackValue& sval) {
  if (!sval.IsFilled()) return;
  PARSER_CHECK_TEXT(IsPointer(sval.type) || IsInteger(sval.type),
                    "sval.type->IsPointer() || sval.type->IsInteger()");
  DiscardCopy(start, sval, sideEffects);
  switch (sval.type->size) {
    case 1: codeGen->EmitOp8(vm::CONSTB, sval.value & 0xFF); break;
    case 2: codeGen->EmitOp16(vm::CONST, sval.value & 0xFFFF); break;
    case 4: codeGen->EmitOp32(vm::CONSTL, sval.value); break;
    default: PARSER_CHECK(("case unexpected", false));
  }
}

}  // namespace Keelo
