// The two-operand expression levels from the comma down to the
// multiplicative operators, the conditional operator and the assignments.
// Each level parses its operands, checks their types and emits the
// operator's code as it goes; code already emitted is reshaped in place when
// a constant operand or a conversion asks for it.
#include <climits>
#include <cstdint>
#include <utility>

#include "compiler/code_check.h"
#include "compiler/generator.h"
#include "compiler/parser.h"
#include "compiler/vmisa/opcodes.h"

namespace Keelo {

namespace {

bool IsScalar(const StrongRef<Type>& t) { return IsInteger(t) || IsPointer(t); }

bool IsIntegerOrPointer(const StrongRef<Type>& t) { return IsInteger(t) || IsPointerLike(t); }

// A function, or a pointer to one: no address arithmetic on code addresses.
bool IsFunctionValue(const StrongRef<Type>& t) {
  return IsFunctionPointer(t) || (t && t->kind == TK_FUNCTION);
}

bool IsCompoundAssignment(int kind) { return kind >= tkPlusEqual && kind <= tkBXorEqual; }

// The truth the short-circuit operators stop at: false for '&&', true for '||'.
bool IsDecidingValue(int op, uint32_t value) { return op == tkAndAnd ? value == 0 : value != 0; }

// Whether CompareTypes may warn about an integer used as a pointer: not for
// the constant 0.
bool WarnIntegerAsPointer(const StackValue& sval) { return !sval.IsFilled() || sval.value != 0; }

bool IsMultiplicative(int kind) { return kind == tkTimes || kind == tkSlash || kind == tkPercent; }
bool IsAdditive(int kind) { return kind == tkPlus || kind == tkMinus; }
bool IsShiftOperator(int kind) { return kind == tkShiftLeft || kind == tkShiftRight; }
bool IsRelational(int kind) { return kind >= tkLessThan && kind <= tkGreatEqual; }
bool IsEquality(int kind) { return kind == tkEqualEqual || kind == tkNotEqual; }

}  // namespace

// What sets one two-operand level apart from the others.
struct Parser::BinaryLevel {
  int (Parser::*readOperator)();  // consumes the operator; null: a single token
  bool pointersAllowed;           // else integers only
  ErrorNumber functionError;      // kErrNone: none checked
  void (Parser::*combine)(BinaryStep&);
};

// The two operands of one operator, once both are parsed.
struct Parser::BinaryStep {
  int op;
  int start;  // where the level's code begins
  StackValue& left;
  StackValue& right;
  CodePosition& pos;  // where the right operand's code begins; the caller's
  bool sideEffects;   // of the whole level so far, right operand included
  bool leftEffects;
  bool rightEffects;
};

// ---- the operator productions ----

namespace {

// AssignOp, EqOp, CompOp, ShiftOp, MulOp and AddOp: the token when it is one
// of the production's operators, else the production's syntax error.
template <bool (*accepts)(int)>
int ReadOperator(Parser& parser, int syntaxError) {
  if (!accepts(parser.lookahead->kind)) {
    parser.SyntaxError(syntaxError);
    return parser.t ? parser.t->kind : tkEOF;
  }
  parser.Get();
  return parser.t->kind;
}

bool IsAssignOperator(int kind) { return kind == tkEqual || IsCompoundAssignment(kind); }

bool IsConditionalOrAssignOperator(int kind) {
  return kind == tkQuestionMark || IsAssignOperator(kind);
}

int ReadSingle(Parser& parser) {
  parser.Get();
  return parser.t->kind;
}

}  // namespace

// AssignOp: '=' | '+=' | '-=' | '*=' | '/=' | '%=' | '<<=' | '>>=' | '|=' | '&=' | '^='
int Parser::AssignOp() { return ReadOperator<IsAssignOperator>(*this, kSynAssignOp); }

// EqOp: '==' | '!='
int Parser::EqOp() { return ReadOperator<IsEquality>(*this, kSynEqOp); }

// CompOp: '<' | '>' | '<=' | '>='
int Parser::CompOp() { return ReadOperator<IsRelational>(*this, kSynCompOp); }

// ShiftOp: '<<' | '>>'
int Parser::ShiftOp() { return ReadOperator<IsShiftOperator>(*this, kSynShiftOp); }

// MulOp: '*' | '/' | '%'
int Parser::MulOp() { return ReadOperator<IsMultiplicative>(*this, kSynMulOp); }

// AddOp: '+' | '-'
int Parser::AddOp() { return ReadOperator<IsAdditive>(*this, kSynAddOp); }

// ---- the shape of a two-operand level ----

namespace {

// The two-operand levels from '|' up to the multiplicative operators, in
// rising precedence; 0 is no operator of theirs. Each level is one production
// of the grammar, which BinaryLevelLoop parses from that level up.
enum BinaryPrecedence : int {
  kNoBinaryOperator = 0,
  kBitOrLevel,           // BitOrExpr: BitXorExpr { '|' BitXorExpr }
  kBitXorLevel,          // BitXorExpr: BitAndExpr { '^' BitAndExpr }
  kBitAndLevel,          // BitAndExpr: EqExpr { '&' EqExpr }
  kEqualityLevel,        // EqExpr: CompExpr { EqOp CompExpr }
  kRelationalLevel,      // CompExpr: ShiftExpr { CompOp ShiftExpr }
  kShiftLevel,           // ShiftExpr: AddExpr { ShiftOp AddExpr }
  kAdditiveLevel,        // AddExpr: Term { AddOp Term }
  kMultiplicativeLevel,  // Term: Factor { MulOp Factor }
};

int PrecedenceOf(int kind) {
  switch (kind) {
    case tkBOr: return kBitOrLevel;
    case tkBXor: return kBitXorLevel;
    case tkBAnd: return kBitAndLevel;
    case tkEqualEqual:
    case tkNotEqual: return kEqualityLevel;
    case tkLessThan:
    case tkGreatThan:
    case tkLessEqual:
    case tkGreatEqual: return kRelationalLevel;
    case tkShiftLeft:
    case tkShiftRight: return kShiftLevel;
    case tkPlus:
    case tkMinus: return kAdditiveLevel;
    case tkTimes:
    case tkSlash:
    case tkPercent: return kMultiplicativeLevel;
    default: return kNoBinaryOperator;
  }
}

}  // namespace

// The levels from `lowest` up, parsed by precedence: a Factor, then each
// operator of those levels with its right operand, which takes in the
// operators of higher levels. This gives the same operands, code and
// diagnostics as one production per level, each calling the next, without
// passing every operand through all the levels above it.
void Parser::BinaryLevelLoop(int lowest, StackValue& sval, bool needValue, bool& sideEffects) {
  static const BinaryLevel levels[] = {
      {nullptr, false, kErrNone, nullptr},                               // no operator
      {nullptr, false, kErrNone, &Parser::Arithmetic},                   // BitOrExpr
      {nullptr, false, kErrNone, &Parser::Arithmetic},                   // BitXorExpr
      {nullptr, false, kErrNone, &Parser::Arithmetic},                   // BitAndExpr
      {&Parser::EqOp, true, kErrNone, &Parser::Compare},                 // EqExpr
      {&Parser::CompOp, true, kErrIllegalComparison, &Parser::Compare},  // CompExpr
      {&Parser::ShiftOp, false, kErrNone, &Parser::Shift},               // ShiftExpr
      {&Parser::AddOp, true, kErrIllegalSum, &Parser::Additive},         // AddExpr
      {&Parser::MulOp, false, kErrNone, &Parser::Multiply},              // Term
  };
  const int start = codeGen->length;
  sideEffects = false;
  Factor(sval, needValue, sideEffects);
  for (;;) {
    const int precedence = PrecedenceOf(lookahead->kind);
    if (precedence < lowest) return;
    const BinaryLevel& level = levels[precedence];
    auto checkOperand = [&](const StackValue& operand) {
      if (level.pointersAllowed) {
        if (!IsIntegerOrPointer(operand.type))
          Error(kErrIntegerOrPointerRequired, {TypeText(operand.type)});
      } else if (!IsInteger(operand.type)) {
        Error(kErrIntegerRequired, {TypeText(operand.type)});
      }
    };
    checkOperand(sval);
    CodePosition pos;
    if (needValue) {
      LoadValue(sval);
      pos = MarkPosition(codeGen->length);
    }
    int op = level.readOperator ? (this->*level.readOperator)() : ReadSingle(*this);
    StackValue right;
    bool rightEffects = false;
    const bool leftEffects = sideEffects;
    if (precedence == kMultiplicativeLevel)
      Factor(right, needValue, rightEffects);
    else
      BinaryLevelLoop(precedence + 1, right, needValue, rightEffects);
    sideEffects = sideEffects || rightEffects;
    checkOperand(right);
    if (level.functionError && (IsFunctionValue(sval.type) || IsFunctionValue(right.type))) {
      TypePairError(level.functionError, sval.type, right.type);
    }
    if (!needValue) continue;  // nothing is emitted; sval keeps the left operand
    BinaryStep step{op, start, sval, right, pos, sideEffects, leftEffects, rightEffects};
    (this->*level.combine)(step);
  }
}

// ---- combining two operands ----

// Two constants without side effects: the level's code becomes the push of
// the folded result (unless the VM must compute it, a division by zero).
bool Parser::FoldConstants(BinaryStep& s) {
  if (!s.left.IsFilled() || !s.right.IsFilled() || s.sideEffects) return false;
  StackValue result;
  ReplaceFilled(result, s.op, s.start, s.left, s.right);
  s.left = std::move(result);
  return true;
}

// The operator's code for operands of operandType; the left operand becomes
// the result, a value of resultType.
void Parser::EmitOperation(BinaryStep& s, const StrongRef<Type>& operandType,
                           const StrongRef<Type>& resultType) {
  codeGen->EmitByte(toCode(s.op, IsLong(operandType), IsSigned(operandType)));
  s.left.Reset(resultType);
}

// The usual conversions, then the operator on the common type, or the folded
// constant when both operands are constants without side effects.
void Parser::Arithmetic(BinaryStep& s) {
  Resolve(s.left, s.right, s.pos);
  if (FoldConstants(s)) return;
  EmitOperation(s, s.right.type, s.right.type);
}

// Comparisons: the right operand must suit the left one's type; the result
// is an int (0xFFFF for true at run time).
void Parser::Compare(BinaryStep& s) {
  LoadValue(s.right);
  if (!CompareTypes(WarnIntegerAsPointer(s.right), s.left.type, s.right.type)) {
    TypePairError(kErrTypeMismatch, s.left.type, s.right.type);
  }
  Resolve(s.left, s.right, s.pos);
  if (FoldConstants(s)) return;
  EmitOperation(s, s.right.type, sharedTypes.Int(true));
}

// Shifts keep the left operand's width and signedness.
void Parser::Shift(BinaryStep& s) {
  ResolveShift(s.left, s.right, s.pos);
  if (FoldConstants(s)) return;
  EmitOperation(s, s.left.type, s.left.type);
}

// x * 2^n and x / 2^n of an unsigned x as a shift by n. The shift works in
// the width of the operation's common type: a 2-byte left operand is first
// widened when the right one is 4 bytes wide.
void Parser::ShiftByPowerOfTwo(BinaryStep& s, int count) {
  if (IsLong(s.right.type) && !IsLong(s.left.type))
    PushSureConversion(s.pos, s.left, sharedTypes.Long(false));
  ResolveShift(s.left, s.right, s.pos);
  DiscardValue(s.pos.offset, s.right, s.rightEffects);
  codeGen->EmitOp16(vm::CONST, count);
  int shift = s.op == tkTimes || s.op == tkTimesEqual ? tkShiftLeft : tkShiftRight;
  const StrongRef<Type>& type = s.left.type;
  codeGen->EmitByte(toCode(shift, IsLong(type), IsSigned(type)));
  s.left.Reset(type);
}

// Term's operators, with the strength reductions for constant right operands.
void Parser::Multiply(BinaryStep& s) {
  if (s.left.IsFilled() && s.right.IsFilled() && !s.sideEffects) return Arithmetic(s);
  const uint32_t v = s.right.value;
  const bool constantRight = s.right.IsFilled();
  const bool timesZero = s.op == tkTimes && v == 0;
  const bool modOne = s.op == tkPercent && v == 1;
  if (constantRight && !s.sideEffects && (timesZero || modOne)) {
    s.right.value = 0;
    // x * 0 and x % 1: the constant 0 of the common type.
    Resolve(s.left, s.right, s.pos);
    ReplaceFilledResult(s.start, false, s.right);
    s.left = std::move(s.right);
    return;
  }
  int n = Log2Exact(v);
  if (constantRight && IsUnsigned(s.left.type) &&
      (IsUnsigned(s.right.type) || static_cast<int32_t>(v) >= 1) && n >= 0) {
    if (s.op == tkPercent) {
      // x % 2^n as x & (2^n - 1).
      Resolve(s.left, s.right, s.pos);
      s.right.value = v - 1;
      ReplaceFilledResult(s.pos.offset, s.rightEffects, s.right);
      const StrongRef<Type>& type = s.left.type;
      codeGen->EmitByte(toCode(tkBAnd, IsLong(type), IsSigned(type)));
      s.left.Reset(type);
      return;
    }
    if (n == 0) {
      // x * 1 and x / 1: the left operand as it is.
      DiscardValue(s.pos.offset, s.right, s.rightEffects);
      return;
    }
    return ShiftByPowerOfTwo(s, n);
  }
  Arithmetic(s);
}

// AddExpr's operators: integer arithmetic, or address arithmetic when a
// pointer takes part.
void Parser::Additive(BinaryStep& s) {
  LoadValue(s.right);
  const bool leftPointer = IsPointer(s.left.type);
  const bool rightPointer = IsPointer(s.right.type);
  if (leftPointer && rightPointer) return PointerDifference(s);
  if (leftPointer) return PointerPlusInteger(s);
  if (rightPointer) return IntegerPlusPointer(s);
  Arithmetic(s);
}

// pointer - pointer: the distance in elements. A far pointer's distance is
// computed in 32 bits and is a long.
void Parser::PointerDifference(BinaryStep& s) {
  if (s.op == tkPlus) TypePairError(kErrIllegalSum, s.left.type, s.right.type);
  if (!SameType(s.left.type, s.right.type))
    TypePairError(kErrPointedTypesDiffer, s.left.type, s.right.type);
  const bool isFar = IsLong(s.left.type);
  const int size = StepSize(s.right.type->base);
  const int n = Log2Exact(static_cast<uint32_t>(size));
  codeGen->EmitByte(isFar ? vm::LSUB : vm::SUB);
  if (n > 0) {
    codeGen->EmitOp16(vm::CONST, n);
    codeGen->EmitByte(isFar ? vm::LSAR : vm::SAR);
  } else if (n < 0) {
    // The distance is signed: a pointer below the other gives a negative
    // count, as the arithmetic shift does for the powers of two.
    if (isFar) {
      codeGen->EmitOp32(vm::CONSTL, static_cast<uint32_t>(size));
      codeGen->EmitByte(vm::LDIV);
    } else {
      codeGen->EmitOp16(vm::CONST, size);
      codeGen->EmitByte(vm::DIV);
    }
  }
  s.left.Reset(isFar ? sharedTypes.Long(true) : sharedTypes.Int(true));
}

namespace {

// The displacement of a pointer moved by a constant number of bytes; -1 when
// it would fall before the object.
int MovedOffset(int offset, int64_t bytes) {
  if (offset < 0) return -1;
  int64_t moved = offset + bytes;
  return moved >= 0 && moved <= INT32_MAX ? static_cast<int>(moved) : -1;
}

}  // namespace

// pointer + integer and pointer - integer: the integer counts elements.
void Parser::PointerPlusInteger(BinaryStep& s) {
  const bool isFar = IsLong(s.left.type);
  const int size = StepSize(s.left.type->base);
  PushSureConversion(s.right, sharedTypes.Int(true));
  StackValue& pointer = s.left;
  if (s.right.IsFilled() && !s.rightEffects) {
    int64_t bytes = static_cast<int64_t>(static_cast<int32_t>(s.right.value)) * size;
    if (s.op == tkMinus) bytes = -bytes;
    pointer.offset = MovedOffset(pointer.offset, bytes);
    if (pointer.HasOffset() && !s.sideEffects && pointer.object.IsLive()) {
      pointer.filled = false;
      CollapseAddress(pointer, s.start, false);
      return;
    }
    codeGen->Truncate(s.pos.offset);
    uint32_t scaled = static_cast<uint32_t>(static_cast<int32_t>(s.right.value) * size);
    if (isFar)
      codeGen->EmitOp32(vm::CONSTL, scaled);
    else
      codeGen->EmitOp16(vm::CONST, scaled & 0xFFFF);
  } else {
    ScaleIndex(size, isFar);
    pointer.offset = -1;
  }
  codeGen->EmitByte(toCode(s.op, isFar, false));
  pointer.filled = false;
  pointer.value = 0;
  // The address no longer stands alone for its object when code with side
  // effects stays in front of it.
  if (s.sideEffects) pointer.offset = -1;
}

// integer + pointer: the integer, below the pointer on the stack, is scaled.
void Parser::IntegerPlusPointer(BinaryStep& s) {
  if (s.op == tkMinus) { TypePairError(kErrIllegalSum, s.left.type, s.right.type); }
  const bool isFar = IsLong(s.right.type);
  const int size = StepSize(s.right.type->base);
  PushSureConversion(s.pos, s.left, sharedTypes.Int(true));
  StackValue& pointer = s.right;
  if (s.left.IsFilled() && !s.leftEffects) {
    int32_t count = static_cast<int32_t>(s.left.value);
    pointer.offset = MovedOffset(pointer.offset, static_cast<int64_t>(count) * size);
    if (pointer.HasOffset() && !s.sideEffects && pointer.object.IsLive()) {
      pointer.filled = false;
      CollapseAddress(pointer, s.start, false);
      s.left = std::move(pointer);
      return;
    }
    // The integer's push gives way to the push of the scaled constant.
    const int oldLength = s.pos.offset - s.start;
    codeGen->BeginInsertion(s.start);
    uint32_t scaled = static_cast<uint32_t>(count * size);
    if (isFar)
      codeGen->EmitOp32(vm::CONSTL, scaled);
    else
      codeGen->EmitOp16(vm::CONST, scaled & 0xFFFF);
    int oldStart = codeGen->EndInsertion();
    codeGen->Truncate(codeGen->MoveUp(oldStart, oldStart + oldLength));
  } else {
    // Scale the integer, then move the pointer's code behind the scaling.
    int scaleStart = codeGen->length;
    ScaleIndex(size, isFar);
    codeGen->MoveUp(s.pos.offset, scaleStart);
    pointer.offset = -1;
  }
  codeGen->EmitByte(isFar ? vm::LADD : vm::ADD);
  pointer.filled = false;
  pointer.value = 0;
  if (s.sideEffects) pointer.offset = -1;
  s.left = std::move(pointer);
}

// ---- logical operators ----

// '&&' or '||' decides for; '?' and the assignment operators, which end the
// logical levels, against.
bool Parser::LogicalOperatorAhead() {
  int kind = ExpressionAheadStop([](int k) {
    return k == tkAndAnd || k == tkOrOr || k == tkQuestionMark || IsAssignOperator(k);
  });
  return kind == tkAndAnd || kind == tkOrOr;
}

// The short-circuit operators need each operand's truth value on the stack.
// An expression whose value is not used is compiled as one whose value is,
// and the value is discarded at the end.
void Parser::LogicalLevel(int op, StackValue& sval, bool needValue, bool& sideEffects) {
  // The operands: BitOrExpr for '&&', AndExpr for '||', called directly.
  auto operand = [this, op](StackValue& v, bool valueWanted, bool& effects) {
    if (op == tkAndAnd)
      BinaryLevelLoop(kBitOrLevel, v, valueWanted, effects);
    else
      LogicalLevel(tkAndAnd, v, valueWanted, effects);
  };
  const int start = codeGen->length;
  sideEffects = false;
  const bool valueNeeded = needValue || (op == tkOrOr && LogicalOperatorAhead());
  operand(sval, valueNeeded, sideEffects);
  auto checkOperand = [&](const StackValue& v) {
    if (!IsIntegerOrPointer(v.type)) Error(kErrIntegerOrPointerRequired, {TypeText(v.type)});
  };
  while (lookahead->kind == op) {
    checkOperand(sval);
    ResolveToBool(sval);
    Get();
    StackValue right;
    bool rightEffects = false;
    if (sval.IsFilled() && !IsDecidingValue(op, sval.value)) {
      // The constant does not decide: the right operand is the result.
      DiscardValue(start, sval, sideEffects);
      operand(right, true, rightEffects);
      checkOperand(right);
      ResolveToBool(right);
      sideEffects = sideEffects || rightEffects;
      sval = std::move(right);
      continue;
    }
    if (sval.IsFilled()) {
      // The constant decides: the right operand is never evaluated.
      int rightStart = codeGen->length;
      operand(right, true, rightEffects);
      checkOperand(right);
      codeGen->Truncate(rightStart);
      continue;
    }
    const int jumpStart = codeGen->length;
    codeGen->EmitByte(vm::DUP);
    int jump = codeGen->EmitJump(op == tkAndAnd ? vm::JMPF : vm::JMPT);
    codeGen->EmitByte(vm::DROP);
    const int rightStart = codeGen->length;
    operand(right, true, rightEffects);
    checkOperand(right);
    ResolveToBool(right);
    sideEffects = sideEffects || rightEffects;
    StackValue result(sharedTypes.Int(true));
    if (right.IsFilled()) {
      if (!IsDecidingValue(op, right.value)) {
        if (!rightEffects) DiscardValue(rightStart, right, false);
      } else {
        result.filled = true;
        result.value = op == tkAndAnd ? 0 : 1;
      }
    }
    if (codeGen->length == rightStart)
      codeGen->Truncate(jumpStart);  // x && 1 is x as a truth value
    else
      codeGen->JumpHere(jump);
    sval = std::move(result);
  }
  if (valueNeeded && !needValue) DiscardValue(start, sval, sideEffects);
}

// OrExpr: AndExpr { '||' AndExpr }
void Parser::OrExpr(StackValue& sval, bool needValue, bool& sideEffects) {
  LogicalLevel(tkOrOr, sval, needValue, sideEffects);
}

// AndExpr: BitOrExpr { '&&' BitOrExpr }
void Parser::AndExpr(StackValue& sval, bool needValue, bool& sideEffects) {
  LogicalLevel(tkAndAnd, sval, needValue, sideEffects);
}

// ---- conditional, assignment, comma ----

// QuestionExpr: OrExpr '?' QuestionExpr ':' QuestionExpr | OrExpr
void Parser::QuestionExpr(StackValue& sval, bool needValue, bool& sideEffects) {
  NestingGuard guard(*this);
  const bool conditional = IsConditional();
  if (!conditional && !InSymbolSet(ssExpressionStart)) return SyntaxError(kSynQuestionExpr);
  ConditionalLevel(conditional, sval, needValue, sideEffects);
}

// The caller has checked that an expression starts here.
void Parser::ConditionalLevel(bool conditional, StackValue& sval, bool needValue,
                              bool& sideEffects) {
  if (!conditional) {
    OrExpr(sval, needValue, sideEffects);
    return;
  }
  sideEffects = false;
  const int start = codeGen->length;
  StackValue condition;
  OrExpr(condition, true, sideEffects);
  Expect(tkQuestionMark);
  if (!IsIntegerOrPointer(condition.type))
    Error(kErrIntegerOrPointerRequired, {TypeText(condition.type)});
  LoadValue(condition);
  // A constant condition chooses its operand at compile time.
  const bool constant = condition.IsFilled() && !sideEffects;
  int falseJump = -1;
  if (constant) {
    codeGen->Truncate(start);
  } else {
    ResolveToBool(condition);
    falseJump = codeGen->EmitJump(vm::JMPF);
  }

  StackValue whenTrue;
  bool trueEffects = false;
  QuestionExpr(whenTrue, needValue, trueEffects);
  int trueEnd = -1;
  CodePosition mark;
  int endJump = -1;
  if (constant) {
    if (condition.value == 0)
      codeGen->Truncate(start);
    else
      trueEnd = codeGen->length;
  } else {
    if (needValue) LoadValue(whenTrue);
    mark = MarkPosition(codeGen->length);
    endJump = codeGen->EmitJump(vm::JMP);
    codeGen->JumpHere(falseJump);
  }
  sideEffects = sideEffects || trueEffects;

  Expect(tkColon);
  StackValue whenFalse;
  bool falseEffects = false;
  QuestionExpr(whenFalse, needValue, falseEffects);
  if (!constant && needValue) LoadValue(whenFalse);
  if (!CompareTypes(WarnIntegerAsPointer(whenFalse), whenTrue.type, whenFalse.type)) {
    TypePairError(kErrTypeMismatch, whenTrue.type, whenFalse.type);
  }

  if (constant) {
    if (condition.value == 0) {
      sval = std::move(whenFalse);
    } else {
      codeGen->Truncate(trueEnd);
      sval = std::move(whenTrue);
    }
  } else {
    StrongRef<Type> type = whenFalse.type;
    if (needValue && IsScalar(whenTrue.type) && IsScalar(whenFalse.type)) {
      // The true value's conversion goes in before the jump over the false
      // operand; the jumps already placed follow the code they aim at.
      const bool integers = IsInteger(whenTrue.type) && IsInteger(whenFalse.type);
      Resolve(whenTrue, whenFalse, mark);
      // Two integers yield their common type, also where neither needed
      // conversion code (int and unsigned int). With a pointer the result
      // keeps the false operand's type at the common width.
      if (integers || whenFalse.type->size != type->size) type = whenFalse.type;
    }
    sval.Reset(type);
    codeGen->JumpHere(endJump);
  }
  sideEffects = sideEffects || falseEffects;
  if (!needValue && !sideEffects) codeGen->Truncate(start);
}

// Inserts DUP and the load of the left object's value at the right
// operand's start; returns the loaded value. The left operand is an integer
// or pointer object, so its value is one load; both instructions go in as
// one insertion. A far object cannot be loaded: that is reported at the
// operator, where the load would stand.
StackValue Parser::InsertLeftLoad(const StackValue& left, CodePosition& pos) {
  if (left.type->isFar) ErrorAt(pos, kErrFarObject);
  codeGen->BeginInsertion(pos.offset);
  codeGen->EmitByte(vm::DUP);
  LoadVar(left.type);
  pos.offset = codeGen->EndInsertion();
  return StackValue(left.type);
}

// *=, /= and %= may need no left value (x *= 0, x /= 1): they load it once
// the right operand is known. A far object is not loaded at all, and its
// error waits for the right operand's diagnostics.
bool Parser::LoadsLeftFirst(int op, const StackValue& left) const {
  return IsCompoundAssignment(op) && op != tkTimesEqual && op != tkSlashEqual &&
         op != tkPercentEqual && (IsInteger(left.type) || IsPointer(left.type)) &&
         !left.type->isFar;
}

// The compound assignments: the left object's value, the operator with the
// right operand, the result converted back and stored.
void Parser::CompoundAssign(int op, StackValue& left, StackValue& right, CodePosition& pos,
                            bool rightEffects, bool leftLoaded) {
  auto leftValue = [&]() { return leftLoaded ? StackValue(left.type) : InsertLeftLoad(left, pos); };
  if (IsFunctionValue(left.type) || IsFunctionValue(right.type))
    TypePairError(kErrPointerOperation, left.type, right.type);
  if (IsPointer(left.type)) {
    if (op != tkPlusEqual && op != tkMinusEqual)
      TypePairError(kErrPointerOperation, left.type, right.type);
    if (!IsInteger(right.type)) TypePairError(kErrTypeMismatch, left.type, right.type);
    leftValue();
    // The count of elements, scaled to bytes (32 bits wide for a far pointer).
    const bool isFar = IsLong(left.type);
    ToRValue(right, sharedTypes.Int(true));
    ScaleIndex(StepSize(left.type->base), isFar);
    codeGen->EmitByte(toCode(op, isFar, IsSigned(left.type)));
    StoreVar(left.type);
    return;
  }

  if (!IsIntegerOrPointer(right.type)) TypePairError(kErrTypeMismatch, left.type, right.type);
  LoadValue(right);
  const bool constantRight = right.IsFilled();
  const uint32_t v = right.value;
  const int n = Log2Exact(v);
  auto storeConstant = [&]() {
    PushSureConversion(right, left.type);
    ReplaceFilledResult(pos.offset, rightEffects, right);
    StoreVar(left.type);
  };
  if (constantRight && op == tkTimesEqual && v == 0) return storeConstant();
  if (constantRight && (op == tkTimesEqual || op == tkSlashEqual) && v == 1) {
    // x *= 1 and x /= 1 change nothing: one copy of the address goes again.
    DiscardValue(pos.offset, right, rightEffects);
    StackValue address = left;
    Drop(address);
    return;
  }
  if (constantRight && op == tkPercentEqual && v == 1) {
    right.value = 0;
    return storeConstant();
  }

  StackValue current = leftValue();
  StackValue result;
  if (constantRight && IsUnsigned(left.type) &&
      (IsUnsigned(right.type) || static_cast<int32_t>(v) >= 1) && n > 0 &&
      (op == tkTimesEqual || op == tkSlashEqual || op == tkPercentEqual)) {
    if (op == tkPercentEqual) {
      Resolve(current, right, pos);
      right.value = v - 1;
      ReplaceFilledResult(pos.offset, rightEffects, right);
      codeGen->EmitByte(toCode(tkBAnd, IsLong(current.type), IsSigned(current.type)));
      result.Reset(current.type);
    } else {
      BinaryStep step{op, pos.offset, current, right, pos, false, false, rightEffects};
      ShiftByPowerOfTwo(step, n);
      result = std::move(current);
    }
  } else if (op == tkLeftEqual || op == tkRightEqual) {
    ResolveShift(current, right, pos);
    codeGen->EmitByte(toCode(op, IsLong(current.type), IsSigned(current.type)));
    result.Reset(current.type);
  } else {
    Resolve(current, right, pos);
    codeGen->EmitByte(toCode(op, IsLong(right.type), IsSigned(right.type)));
    result.Reset(right.type);
  }
  PushSureConversion(result, left.type);
  StoreVar(left.type);
}

// AssignExpr: QuestionExpr AssignOp AssignExpr | QuestionExpr
void Parser::AssignExpr(StackValue& sval, bool needValue, bool& sideEffects) {
  NestingGuard guard(*this);
  // One walk to the first '?' or assignment operator ahead answers both
  // IsAssignment and QuestionExpr's IsConditional, unless a '?' comes first:
  // then an assignment operator may still follow it.
  const int first = ExpressionAheadStop(IsConditionalOrAssignOperator);
  const bool conditional = first == tkQuestionMark;
  if (!IsAssignOperator(first) && !(conditional && IsAssignment())) {
    if (!InSymbolSet(ssExpressionStart)) return SyntaxError(kSynAssignExpr);
    NestingGuard conditionalGuard(*this);  // QuestionExpr's level
    ConditionalLevel(conditional, sval, needValue, sideEffects);
    return;
  }
  sideEffects = false;
  QuestionExpr(sval, true, sideEffects);
  if (!sval.IsLValue()) Error(kErrLValueRequired, {ObjectName(sval)});
  if (sval.type->isConst) Error(kErrConstantAssignment, {ObjectName(sval)});
  if (needValue) codeGen->EmitByte(vm::DUP);
  const int op = AssignOp();
  const StrongRef<Type>& type = sval.type;
  bool allowed = op == tkEqual ? IsInteger(type) || IsPointer(type) || IsRecord(type)
                               : IsInteger(type) || IsPointer(type);
  if (!allowed) {
    std::wstring name = ObjectName(sval);
    Error(kErrIllegalLeftSide, {name, TypeText(type)});
  }
  // The left value goes in front of the right operand's code as it is
  // emitted, rather than being inserted there afterwards.
  const bool leftLoaded = LoadsLeftFirst(op, sval);
  if (leftLoaded) {
    codeGen->EmitByte(vm::DUP);
    LoadVar(sval.type);
  }
  CodePosition rightPos = MarkPosition(codeGen->length);
  StackValue right;
  bool rightEffects = false;
  AssignExpr(right, true, rightEffects);
  if (op == tkEqual) {
    LoadValue(right);
    if (!CompareTypes(WarnIntegerAsPointer(right), sval.type, right.type)) {
      TypePairError(kErrTypeMismatch, sval.type, right.type);
    }
    PushSureConversion(right, sval.type);
    ReplaceFilledResult(rightPos.offset, rightEffects, right);
    StoreVar(sval.type);
  } else {
    CompoundAssign(op, sval, right, rightPos, rightEffects, leftLoaded);
  }
  sideEffects = true;
}

// Expr: AssignExpr { ',' AssignExpr }
void Parser::Expr(StackValue& sval, bool needValue, bool& sideEffects) {
  int start = codeGen->length;
  bool operandEffects = false;
  AssignExpr(sval, needValue, operandEffects);
  sideEffects = operandEffects;
  while (lookahead->kind == tkComma) {
    Get();
    if (needValue) DiscardValue(start, sval, operandEffects);
    start = codeGen->length;
    sval = StackValue();
    operandEffects = false;
    AssignExpr(sval, needValue, operandEffects);
    sideEffects = sideEffects || operandEffects;
  }
}

}  // namespace Keelo
