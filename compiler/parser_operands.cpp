// The innermost expression productions: identifiers, string literals,
// parenthesised expressions and casts, indexing, member access, calls, and
// the number and character constants with their escapes.
#include <climits>
#include <cstdint>
#include <cwctype>
#include <utility>

#include "compiler/code_check.h"
#include "compiler/environment.h"
#include "compiler/generator.h"
#include "compiler/parser.h"
#include "compiler/vmisa/opcodes.h"

namespace Keelo {

namespace {

// The type seen through a far address: the same type marked far, so that its
// address stays 32 bits wide through members, elements and pointers to it.
StrongRef<Type> FarView(const StrongRef<Type>& type) {
  if (type->isFar) return type;
  StrongRef<Type> copy = Clone(type);
  for (StrongRef<Type> t = copy; t; t = t->kind == TK_ARRAY ? t->base : StrongRef<Type>())
    t->isFar = true;
  return copy;
}

// Moves a known displacement; a displacement that would fall before the
// object is no longer known.
void MoveOffset(StackValue& sval, int32_t bytes) {
  if (!sval.HasOffset()) return;
  int64_t moved = static_cast<int64_t>(sval.offset) + bytes;
  sval.offset = moved >= 0 && moved <= INT32_MAX ? static_cast<int>(moved) : -1;
}

// A number suffix character in upper case. ASCII is converted directly
// (the library call costs more than the whole suffix test); only the
// letters U and L are looked for.
wchar_t SuffixLetter(wchar_t c) {
  if (c >= 0x80) return static_cast<wchar_t>(std::towupper(c));
  return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool StartsPostfix(int kind) {
  return kind == tkOpenBracket || kind == tkDot || kind == tkArrow || kind == tkOpenParen;
}

}  // namespace

// ---- address arithmetic on an l-value's address ----

// Adds a constant byte displacement to the address on the stack.
void Parser::AddDisplacement(const StackValue& lvalue, int32_t bytes) {
  if (bytes == 0) return;
  if (lvalue.type->isFar) {
    codeGen->EmitOp32(vm::CONSTL, static_cast<uint32_t>(bytes));
    codeGen->EmitByte(vm::LADD);
  } else {
    codeGen->EmitOp16(vm::CONST, static_cast<uint32_t>(bytes) & 0xFFFF);
    codeGen->EmitByte(vm::ADD);
  }
}

// Scales the int on the stack by an element size, 32 bits wide for a far
// address: nothing for 1, a shift for a power of two, else a multiplication.
void Parser::ScaleIndex(int size, bool isFar) {
  int n = Log2Exact(static_cast<uint32_t>(size));
  if (isFar) {
    codeGen->EmitByte(vm::LSGNEX);
    if (n == 0) return;
    if (n > 0) {
      codeGen->EmitOp16(vm::CONST, n);
      codeGen->EmitByte(vm::LSHL);
    } else {
      codeGen->EmitOp32(vm::CONSTL, static_cast<uint32_t>(size));
      codeGen->EmitByte(vm::LMULU);
    }
    return;
  }
  if (n == 0) return;
  if (n > 0) {
    codeGen->EmitOp16(vm::CONST, n);
    codeGen->EmitByte(vm::SHL);
  } else {
    codeGen->EmitOp16(vm::CONST, size);
    codeGen->EmitByte(vm::MULU);
  }
}

// Replaces all code since start by the one address instruction of the object
// plus the known displacement, unless that code has side effects.
void Parser::CollapseAddress(StackValue& sval, int start, bool sideEffects) {
  if (sideEffects) {
    sval.offset = -1;
    return;
  }
  if (!sval.HasOffset() || !sval.object.IsLive()) return;
  codeGen->Truncate(start);
  ToAbsoluteAddress(sval.offset, sval.object);
}

// ---- postfix forms ----

// LValue: BasicLValue { '[' AssignExpr ']' | '.' Ident | '->' Ident | FunctionCall }
void Parser::LValue(StackValue& sval, bool needValue, bool& sideEffects) {
  int start = codeGen->length;
  sideEffects = false;
  bool castPending = false;
  BasicLValue(sval, castPending, sideEffects);
  while (castPending || StartsPostfix(lookahead->kind)) {
    if (castPending) {
      CastOperand(sval, sideEffects);
      castPending = false;
    } else if (lookahead->kind == tkOpenBracket) {
      Get();
      Index(sval, start, sideEffects);
      Expect(tkClosedBracket);
    } else if (lookahead->kind == tkDot) {
      Get();
      if (!sval.IsLValue()) Error(kErrLValueRequired, {ObjectName(sval)});
      Member(sval, start, sideEffects);
    } else if (lookahead->kind == tkArrow) {
      Get();
      if (!IsPointer(sval.type)) Error(kErrPointerRequired, {TypeText(sval.type)});
      Dereference(sval);
      Member(sval, start, sideEffects);
    } else {
      FunctionCall(sval, start);
      sideEffects = true;
    }
  }
  if (!needValue) DiscardCopy(start, sval, sideEffects);
}

// '[' AssignExpr ']': the element at the index.
void Parser::Index(StackValue& sval, int start, bool& sideEffects) {
  Dereference(sval);
  int indexStart = codeGen->length;
  StackValue index;
  bool indexEffects = false;
  AssignExpr(index, true, indexEffects);
  sideEffects = sideEffects || indexEffects;
  if (!IsInteger(index.type)) Error(kErrIntegerRequired, {TypeText(index.type)});
  ToRValue(index, sharedTypes.Int(true));
  int size = StepSize(sval.type);
  if (index.IsFilled()) {
    // The displacement wraps at 32 bits as the address arithmetic does.
    int32_t bytes = static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<int64_t>(static_cast<int32_t>(index.value)) * size));
    DiscardValue(indexStart, index, indexEffects);
    AddDisplacement(sval, bytes);
    MoveOffset(sval, bytes);
  } else {
    ScaleIndex(size, sval.type->isFar);
    sval.offset = -1;
    codeGen->EmitByte(sval.type->isFar ? vm::LADD : vm::ADD);
  }
  CollapseAddress(sval, start, sideEffects);
}

// Ident after '.' or '->': the member of the structure or union l-value.
void Parser::Member(StackValue& sval, int start, bool sideEffects) {
  const std::wstring_view name = IdentText();
  if (!IsRecord(sval.type)) Error(kErrRecordRequired, {TypeText(sval.type)});
  StrongRef<Object> member;
  if (sval.type->members)
    for (const StrongRef<Object>& m : *sval.type->members)
      if (m->name == name) {
        member = m;
        break;
      }
  if (!member) Error(kErrFieldNotDefined, {name});
  int displacement = sval.type->kind == TK_STRUCT ? member->address : 0;
  if (displacement > 0) AddDisplacement(sval, displacement);
  bool isFar = sval.type->isFar;
  sval.type = isFar ? FarView(member->type) : member->type;
  MoveOffset(sval, displacement);
  CollapseAddress(sval, start, sideEffects);
}

// The operand of a pending cast: Factor, converted to the cast's type.
void Parser::CastOperand(StackValue& sval, bool& sideEffects) {
  StrongRef<Type> target = sval.type;
  StackValue operand;
  bool operandEffects = false;
  int operandStart = codeGen->length;
  Factor(operand, true, operandEffects);
  sideEffects = sideEffects || operandEffects;
  if (target->kind == TK_VOID) {
    LoadValue(operand);
    Drop(operand);
    sval.Reset(target);
    return;
  }
  if (!CastAllowed(target, operand.type)) { TypePairError(kErrIllegalCast, target, operand.type); }
  LoadValue(operand);
  StrongRef<Type> source = operand.type;
  int saved = suppressedWarning;
  suppressedWarning = 3;
  PushSureConversion(operand, target);
  suppressedWarning = saved;
  ReplaceFilledResult(operandStart, operandEffects, operand);
  // The known displacement survives only a cast between near pointers, which
  // emits nothing: after any other the address is no longer the object's.
  if (!(IsPointer(source) && IsPointer(target) && source->size == 2 && target->size == 2))
    operand.offset = -1;
  sval = std::move(operand);
}

// ---- primary forms ----

// BasicLValue: Ident | String | '(' Expr ')' | '(' TypeName ')'
void Parser::BasicLValue(StackValue& sval, bool& castPending, bool& sideEffects) {
  castPending = false;
  sideEffects = false;
  switch (lookahead->kind) {
    case tkIdent: {
      const std::wstring_view name = IdentText();
      const StrongRef<Object>& obj = environment->Find(name, false);
      switch (obj->kind) {
        case OK_CONSTANT:
          sval.AssignConstant(obj->type, static_cast<uint32_t>(obj->address));
          codeGen->EmitOp16(vm::CONST, sval.value & 0xFFFF);
          break;
        case OK_VARIABLE:
        case OK_PARAMETER:
          ToAbsoluteAddress(0, obj);
          sval.AssignLValue(obj);
          break;
        case OK_FUNCTION:
          sval.AssignLValue(obj);
          // A call emits the code address itself, behind the arguments.
          if (obj->type->nativeIndex < 0 && obj->type->builtinIndex < 0 &&
              lookahead->kind != tkOpenParen)
            ToAbsoluteAddress(0, obj);
          break;
        default: Error(kErrSymbolNotDefined, {name});
      }
      break;
    }
    case tkString: {
      std::wstring text;
      int length = 0;
      StringConst(text, length);
      // The literal's object is named by its text up to the first 0.
      StrongRef<Object> obj = environment->StringObject(text.substr(0, text.find(L'\0')));
      codeGen->EmitOpAddress(vm::GADDR, obj, 0);
      sval.AssignLValue(obj);
      LoadValue(sval);
      break;
    }
    case tkOpenParen:
      Get();
      if (IsExpression()) {
        Expr(sval, true, sideEffects);
        // Code with side effects is never replaced by a single address.
        if (sideEffects) sval.offset = -1;
      } else if (InSymbolSet(3)) {
        Decl decl;
        decl.type = SimType(false);
        Declarator(decl, SC_AUTO, true);
        sval.Reset(decl.type);
        castPending = true;
        sideEffects = false;
      } else {
        SyntaxError(kSynParenthesised);
      }
      Expect(tkClosedParen);
      break;
    default: SyntaxError(kSynBasicLValue);
  }
}

// ---- calls ----

// FunctionCall: '(' [ AssignExpr { ',' AssignExpr } ] ')'
void Parser::FunctionCall(StackValue& sval, int start) {
  Expect(tkOpenParen);
  // sval describes the callee until the call's result replaces it.
  if (IsPointer(sval.type)) {
    LoadValue(sval);
    sval.type = sval.type->base;
  }
  if (!sval.type || sval.type->kind != TK_FUNCTION) Error(kErrNotAFunction, {ObjectName(sval)});
  int calleeEnd = codeGen->length;
  const StrongRef<Type> function = std::move(sval.type);
  const StrongRef<Type>& returnType = function->returnType;
  bool builtin = function->builtinIndex >= 0;
  bool native = !builtin && function->nativeIndex >= 0;
  // A function called by name has no code yet (BasicLValue leaves it to the
  // call): its address goes behind the arguments instead of being moved there.
  WeakRef<Object> namedCallee;
  if (!builtin && !native && calleeEnd == start) namedCallee = sval.object;
  sval.Reset(returnType);

  if (!builtin) {
    int resultSize = returnType->kind == TK_VOID ? 0 : returnType->size;
    if (resultSize > 0) Lift(resultSize);
    codeGen->EmitOp16(vm::PRE, resultSize);
  }
  Arguments(function->params);

  if (builtin) {
    codeGen->EmitOp8(vm::SYSOP, function->builtinIndex);
  } else if (native) {
    codeGen->EmitOp16(vm::SYSCALL, function->nativeIndex);
    codeGen->EmitByte(vm::POST);
  } else {
    if (namedCallee.IsLive())
      ToAbsoluteAddress(0, namedCallee);
    else
      codeGen->MoveUp(start, calleeEnd);
    codeGen->EmitByte(vm::CALL);
    codeGen->EmitByte(vm::POST);
  }
}

// The arguments of a call up to its ')', matched with the parameter list.
void Parser::Arguments(const StrongRef<ParamNode>& params) {
  // The list stays alive through the callee's type, which the caller holds.
  const ParamNode* cursor = params.get();
  if (!InSymbolSet(1)) {
    if (cursor && cursor->type->kind != TK_VOID) {
      std::wstring expected = TypeText(cursor->type);
      Error(kErrArgumentsMismatch, {expected, L"void"});
    }
    Expect(tkClosedParen);
    return;
  }
  bool first = true;
  for (;;) {
    int argStart = codeGen->length;
    StackValue arg;
    bool argEffects = false;
    AssignExpr(arg, true, argEffects);
    LoadValue(arg);
    bool warn = arg.IsFilled() ? arg.value != 0 : true;
    if (!first && !cursor) Error(kErrTooManyArguments);
    if (cursor && cursor->type->kind != TK_ELLIPSIS) {
      if (!CompareTypes(warn, cursor->type, arg.type)) {
        TypePairError(kErrArgumentsMismatch, cursor->type, arg.type);
      }
      PushSureConversion(arg, cursor->type);
      ReplaceFilledResult(argStart, argEffects, arg);
      cursor = cursor->next.get();
    }
    first = false;
    if (lookahead->kind != tkComma) break;
    Get();
  }
  Expect(tkClosedParen);
  if (cursor && cursor->type->kind != TK_ELLIPSIS) Error(kErrTooFewArguments);
}

// ---- constants ----

// ConstValue: Number | Character
void Parser::ConstValue(StackValue& sval, bool needValue, bool& sideEffects) {
  sideEffects = false;
  uint32_t value = 0;
  int kind = TK_INT;
  if (lookahead->kind == tkNumber)
    NumberConst(value, kind);
  else if (lookahead->kind == tkCharacter)
    CharConst(value, kind);
  else
    SyntaxError(kSynConstValue);
  if (overflow) Warning(kWarnOverflow, {t->text});
  const bool isLong = kind == TK_LONG || kind == TK_ULONG;
  const bool isSigned = kind == (isLong ? TK_LONG : TK_INT);
  const StrongRef<Type>& type = sharedTypes.Literal(isLong, isSigned);
  sval.AssignConstant(type, value);
  if (needValue) {
    if (type->size == 4)
      codeGen->EmitOp32(vm::CONSTL, sval.value);
    else
      codeGen->EmitOp16(vm::CONST, sval.value & 0xFFFF);
  }
}

// Number: decimal, octal after a leading 0, hexadecimal after 0x, with the
// suffixes U, L, UL and LU.
void Parser::NumberConst(uint32_t& value, int& kind) {
  Expect(tkNumber);
  overflow = false;
  const wchar_t* text = t->text;
  const wchar_t* p = text;
  int base = 10;
  if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
    base = 16;
    p += 2;
  } else if (p[0] == L'0') {
    base = 8;
  }
  uint64_t v = 0;
  for (;; ++p) {
    int digit;
    wchar_t c = *p;
    if (c >= L'0' && c <= L'9')
      digit = c - L'0';
    else if (c >= L'a' && c <= L'f')
      digit = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F')
      digit = c - L'A' + 10;
    else
      break;
    if (digit >= base) break;
    v = v * base + digit;
    if (v > 0xFFFFFFFFu) {
      v = 0x1FFFFFFFFull;  // keeps saturating while the digits go on
    }
  }
  if (v > 0xFFFFFFFFu) {
    v = 0xFFFFFFFFu;
    overflow = true;
  }
  value = static_cast<uint32_t>(v);
  wchar_t s1 = SuffixLetter(p[0]);
  wchar_t s2 = s1 ? SuffixLetter(p[1]) : 0;
  bool suffixL = false;
  if (s1 == L'U' && s2 == L'L') {
    kind = TK_ULONG;
    return;
  }
  if (s1 == L'U') {
    kind = value <= 0xFFFF ? TK_UINT : TK_ULONG;
    return;
  }
  if (s1 == L'L' && s2 == L'U') {
    kind = TK_ULONG;
    return;
  }
  suffixL = s1 == L'L';
  bool octalOrHex = text[0] == L'0' && (text[1] < L'8' || text[1] == L'x');
  if (!suffixL && value <= 0x7FFF)
    kind = TK_INT;
  else if (octalOrHex && !suffixL && value <= 0xFFFF)
    kind = TK_UINT;
  else if (value <= 0x7FFFFFFF)
    kind = TK_LONG;
  else {
    kind = TK_ULONG;
    if (suffixL && !octalOrHex) overflow = true;
  }
}

// Character: one to four characters, each a signed byte, first character
// highest.
void Parser::CharConst(uint32_t& value, int& kind) {
  Expect(tkCharacter);
  overflow = false;
  int length = 0;
  std::wstring text = UnescapeLiteral(t->text, length);
  int n = length - 1;
  if (n < 1 || n > 4) Error(kErrIllegalCharacter, {text.substr(0, text.find(L'\0'))});
  uint32_t v = 0;
  for (int i = 0; i < n; ++i)
    v = (v << 8) | static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(text[i] & 0xFF)));
  value = v;
  kind = n <= 2 ? TK_INT : TK_LONG;
}

// String: the decoded text and its length with the final 0.
void Parser::StringConst(std::wstring& text, int& length) {
  Expect(tkString);
  text = UnescapeLiteral(t->text, length);
}

// Ident: the identifier's text.
void Parser::Ident(std::wstring& name) { name = IdentText(); }

// Ident, read in place: the text of the consumed token, valid while that
// token is the last consumed one.
std::wstring_view Parser::IdentText() {
  Expect(tkIdent);
  return t->text;
}

// Decodes the escapes of a literal given with its two quotes. Each decoded
// character keeps 16 bits; one 0 character ends the text (counted in length
// but not held in the returned string).
std::wstring Parser::UnescapeLiteral(const wchar_t* text, int& length) {
  std::wstring out;
  int total = WideLength(text);
  const wchar_t* p = text + 1;
  const wchar_t* end = text + (total >= 2 ? total - 1 : (total > 0 ? 1 : 0));
  while (p < end) {
    if (*p != L'\\') {
      out.push_back(static_cast<wchar_t>(*p++ & 0xFFFF));
      continue;
    }
    ++p;  // the backslash
    if (p >= end) Error(kErrEscapeSequence);
    wchar_t c = *p;
    if (c >= L'0' && c <= L'7') {
      const wchar_t* after = p;
      bool over = false;
      int32_t v = WideToLong32(p, 8, &after, &over);
      overflow = overflow || over;
      out.push_back(static_cast<wchar_t>(static_cast<uint32_t>(v) & 0xFFFF));
      p = after;
      continue;
    }
    if (c == L'x') {
      ++p;
      if (p >= end) Error(kErrEscapeSequence);
      const wchar_t* after = p;
      bool over = false;
      int32_t v = WideToLong32(p, 16, &after, &over);
      overflow = overflow || over;
      out.push_back(static_cast<wchar_t>(static_cast<uint32_t>(v) & 0xFFFF));
      p = after > end ? end : after;
      continue;
    }
    wchar_t decoded;
    switch (c) {
      case L'a': decoded = 7; break;
      case L'b': decoded = 8; break;
      case L't': decoded = 9; break;
      case L'n': decoded = 10; break;
      case L'v': decoded = 11; break;
      case L'f': decoded = 12; break;
      case L'r': decoded = 13; break;
      case L'"': decoded = 34; break;
      case L'\'': decoded = 39; break;
      case L'?': decoded = 63; break;
      case L'\\': decoded = 92; break;
      default: Error(kErrEscapeSequence);
    }
    out.push_back(decoded);
    ++p;
  }
  length = static_cast<int>(out.size()) + 1;
  return out;
}

}  // namespace Keelo
