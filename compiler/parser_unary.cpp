// The unary operators, prefix and postfix increments and decrements, and
// sizeof.
#include "compiler/code_check.h"
#include "compiler/generator.h"
#include "compiler/parser.h"
#include "compiler/vmisa/opcodes.h"

namespace Keelo {

namespace {

// The token kinds on which Base can begin. The switch in Base handles the same five, so a kind
// added there must be added here too, or Factor rejects it before Base is reached.
bool StartsBase(int kind) {
  return kind == tkIdent || kind == tkString || kind == tkOpenParen || kind == tkNumber ||
         kind == tkCharacter;
}

bool IsIncDec(int kind) { return kind == tkPlusPlus || kind == tkMinusMinus; }

}  // namespace

// The read-modify-write of ++ and --: the object's address is on the stack.
// Prefix: the new value is stored and, when needed, the address stays as the
// result. Postfix: the old value is the result when needed.
void Parser::IncDec(StackValue& sval, int op, bool prefix, bool needValue) {
  const StrongRef<Type>& objectType = sval.type;  // sval stays until the end
  // For ++x with its value needed the stack holds the address three times; the load and the store
  // use up two, and the third is left as the result.
  if (prefix && needValue) codeGen->EmitByte(vm::DUP);
  codeGen->EmitByte(vm::DUP);
  // The object's value: an integer or pointer, loaded through the address.
  StackValue v(objectType);
  LoadVar(objectType);
  // Warning 3 stays suppressed across both conversions, the widening and the one back to the
  // object's type. The earlier setting is then restored, so a suppression already in force
  // survives.
  int saved = suppressedWarning;
  suppressedWarning = 3;
  // A one-byte object is stepped as a signed int, so the long and signed tests below see the
  // widened type, not the object's.
  if (v.type->size == 1) PushSureConversion(v, sharedTypes.Int(true));
  int step = 1;
  if (IsPointer(v.type)) step = StepSize(v.type->base);
  bool isLong = IsLong(v.type);
  if (isLong)
    codeGen->EmitOp32(vm::CONSTL, static_cast<uint32_t>(step));
  else
    codeGen->EmitOp16(vm::CONST, step);
  codeGen->EmitByte(toCode(op, isLong, IsSigned(v.type)));
  PushSureConversion(v, objectType);
  suppressedWarning = saved;
  if (!prefix && needValue)
    ExchangeVar(objectType);
  else
    StoreVar(objectType);
  // Prefix leaves sval as the lvalue it was, matching the address kept on the stack; postfix
  // yields a plain value.
  if (!prefix) sval.Reset(objectType);
}

// Factor: ('*'|'-'|'+'|'~'|'!'|'&'|'++'|'--') Factor | 'sizeof' '(' SizeOf ')' | Base
void Parser::Factor(StackValue& sval, bool needValue, bool& sideEffects) {
  NestingGuard guard(*this);
  // Where the operand's code begins: cutting back to this length removes the operand, so a folded
  // constant can replace it.
  int start = codeGen->length;
  int op = lookahead->kind;
  switch (op) {
    case tkTimes: {
      Get();
      // The pointer's value is needed to reach the object; with the value
      // unused the code is cut, or its result dropped when it has effects.
      Factor(sval, true, sideEffects);
      Dereference(sval);
      if (!needValue) DiscardCopy(start, sval, sideEffects);
      return;
    }
    case tkMinus:
    case tkTilde: {
      Get();
      Factor(sval, needValue, sideEffects);
      if (!IsInteger(sval.type)) Error(kErrIntegerRequired, {TypeText(sval.type)});
      if (!needValue) return;
      // Comes before the width test, which must see the type that this step leaves.
      ResolveUnary(sval);
      bool isLong = IsLong(sval.type);
      // Folding cuts the operand's code, so a known value is not enough: an operand with side
      // effects must keep its code and be computed at run time.
      if (sval.IsFilled() && !sideEffects) {
        // Unsigned arithmetic wraps without overflow: -5 becomes 0xFFFFFFFB, and the 16-bit
        // constant emitted for it is 0xFFFB.
        uint32_t v = op == tkMinus ? 0u - sval.value : ~sval.value;
        sval.AssignConstant(sval.type, v);
        codeGen->Truncate(start);
        if (isLong)
          codeGen->EmitOp32(vm::CONSTL, sval.value);
        else
          codeGen->EmitOp16(vm::CONST, sval.value & 0xFFFF);
      } else {
        int code = op == tkMinus ? vm::NEG : vm::NOT;
        codeGen->EmitByte(isLong ? code + vm::kLongDelta : code);
        sval.Reset(sval.type);
      }
      return;
    }
    case tkPlus:
      Get();
      Factor(sval, needValue, sideEffects);
      if (!IsInteger(sval.type)) Error(kErrIntegerRequired, {TypeText(sval.type)});
      if (needValue) ResolveUnary(sval);
      return;
    case tkNot: {
      Get();
      Factor(sval, needValue, sideEffects);
      if (!IsInteger(sval.type) && !IsPointer(sval.type))
        Error(kErrIntegerOrPointerRequired, {TypeText(sval.type)});
      // The operand's type is checked even when the value is unused, and the result is still an
      // int, as on the paths below.
      if (!needValue) {
        sval.Reset(sharedTypes.Int(true));
        return;
      }
      if (sval.IsFilled() && !sideEffects) {
        uint32_t v = sval.value == 0 ? 1 : 0;
        codeGen->Truncate(start);
        codeGen->EmitOp16(vm::CONST, v);
        sval.AssignConstant(sharedTypes.Int(true), v);
      } else if (IsLong(sval.type)) {
        // Without folding, ! is a comparison with zero, made here at long width so that the high
        // half counts too: 0x10000 must give 0, not 1.
        ToRValue(sval, sharedTypes.Long(true));
        codeGen->EmitOp32(vm::CONSTL, 0);
        codeGen->EmitByte(vm::LEQ);
        sval.Reset(sharedTypes.Int(true));
      } else {
        ToRValue(sval, sharedTypes.Int(true));
        codeGen->EmitOp16(vm::CONST, 0);
        codeGen->EmitByte(vm::EQ);
        sval.Reset(sharedTypes.Int(true));
      }
      return;
    }
    case tkBAnd: {
      Get();
      Factor(sval, true, sideEffects);
      if (!sval.IsLValue()) Error(kErrOperatorNeedsLValue, {ObjectName(sval)});
      // Arrays and functions go through LoadValue instead of having a pointer type wrapped around
      // their own.
      if (sval.type->kind == TK_ARRAY || sval.type->kind == TK_FUNCTION) {
        LoadValue(sval);
      } else {
        // The operand's address is already on the stack, so only its description changes and no
        // code is emitted.
        sval.type = MakePointer(sval.type);
        sval.lvalue = false;
      }
      if (!needValue) DiscardCopy(start, sval, sideEffects);
      return;
    }
    case tkPlusPlus:
    case tkMinusMinus:
      Get();
      // The operand is requested even when the result is unused, because IncDec needs its address
      // on the stack.
      Factor(sval, true, sideEffects);
      if (!sval.IsLValue()) Error(kErrOperatorNeedsLValue, {TypeText(sval.type)});
      if (!IsInteger(sval.type) && !IsPointer(sval.type))
        Error(kErrIntegerOrPointerRequired, {TypeText(sval.type)});
      IncDec(sval, op, true, needValue);
      // Set after the operand is parsed, since Base clears the flag; enclosing operators then
      // neither fold nor cut the update.
      sideEffects = true;
      return;
    case tkSizeof: {
      Get();
      Expect(tkOpenParen);
      SizeOf(sval);
      Expect(tkClosedParen);
      sval.AssignConstant(sharedTypes.Int(false), static_cast<uint32_t>(sval.type->size));
      if (needValue) codeGen->EmitOp16(vm::CONST, sval.value & 0xFFFF);
      // SizeOf has cut any code of its operand, so sizeof(x++) changes nothing and its result may
      // be folded.
      sideEffects = false;
      return;
    }
    default:
      if (!StartsBase(op)) SyntaxError(kSynFactor);
      Base(sval, needValue, sideEffects);
  }
}

// Base: LValue ('++'|'--') | LValue | ConstValue
void Parser::Base(StackValue& sval, bool needValue, bool& sideEffects) {
  sideEffects = false;
  // Decided before LValue runs, because the operand must then be requested in full even when the
  // result is unused.
  if (IsPostIncDec()) {
    LValue(sval, true, sideEffects);
    int op = lookahead->kind;
    if (!IsIncDec(op)) SyntaxError(kSynPostIncDec);
    Get();
    if (!sval.IsLValue()) Error(kErrOperatorNeedsLValue, {ObjectName(sval)});
    if (!IsInteger(sval.type) && !IsPointer(sval.type))
      Error(kErrIntegerOrPointerRequired, {TypeText(sval.type)});
    IncDec(sval, op, false, needValue);
    sideEffects = true;
    return;
  }
  switch (lookahead->kind) {
    case tkIdent:
    case tkString:
    case tkOpenParen: LValue(sval, needValue, sideEffects); break;
    case tkNumber:
    case tkCharacter: ConstValue(sval, needValue, sideEffects); break;
    default: SyntaxError(kSynBase);
  }
}

// SizeOf: Expr | TypeName
void Parser::SizeOf(StackValue& sval) {
  if (IsExpression()) {
    // Only the type counts: the expression's code never runs.
    int start = codeGen->length;
    // A flag of its own keeps the effects of the discarded expression from reaching the caller.
    bool sideEffects = false;
    Expr(sval, true, sideEffects);
    codeGen->Truncate(start);
  } else if (InSymbolSet(3)) {
    Decl decl;
    decl.type = SimType(false);
    Declarator(decl, SC_AUTO, true);
    sval.Reset(decl.type);
  } else {
    SyntaxError(kSynSizeOf);
  }
}

}  // namespace Keelo
