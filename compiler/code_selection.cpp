// Code selection: loads, stores and drops by size, object addresses, turning
// l-values into values, dereferencing, and the checks and texts that the
// expression productions share. Conversions and operand resolution are in
// conversions.cpp, constant folding in folding.cpp.
#include <cstdio>

#include "compiler/code_check.h"
#include "compiler/generator.h"
#include "compiler/parser.h"
#include "compiler/vmisa/opcodes.h"

namespace Keelo {

namespace {

// Whether the address of an l-value of this type is a 32-bit far address.
bool HasFarAddress(const StackValue& sval) { return sval.type && sval.type->isFar; }

}  // namespace

void Parser::SelectionCheckFailed(const char* condition, int line, const char* routine) {
  const Token* tok = t ? t : lookahead;
  CheckFailedAt(condition, line, routine, tok && tok->text ? tok->text : L"",
                tok && tok->file ? tok->file : L"", tok ? tok->line : -1, tok ? tok->col : -1);
}

void Parser::ErrorAt(const CodePosition& pos, ErrorNumber number) {
  errors.Error(number, pos.file ? pos.file : L"", pos.line, pos.column,
               FormatFields(ErrorManager::ErrMsg(number)));
}

CodePosition Parser::MarkPosition(int offset) {
  CodePosition pos;
  pos.offset = offset;
  const Token* tok = lookahead ? lookahead : t;
  if (tok) {
    pos.file = tok->file ? tok->file : L"";
    pos.line = tok->line;
    pos.column = tok->col;
  }
  return pos;
}

// ---- operator to opcode ----

int Parser::toCode(int op, bool isLong, bool isSigned) {
  int code;
  switch (op) {
    case tkPlus:
    case tkPlusPlus:
    case tkPlusEqual: code = vm::ADD; break;
    case tkMinus:
    case tkMinusMinus:
    case tkMinusEqual: code = vm::SUB; break;
    case tkTimes:
    case tkTimesEqual: code = isSigned ? vm::MUL : vm::MULU; break;
    case tkSlash:
    case tkSlashEqual: code = isSigned ? vm::DIV : vm::DIVU; break;
    case tkPercent:
    case tkPercentEqual: code = isSigned ? vm::MOD : vm::MODU; break;
    case tkBOr:
    case tkBOrEqual: code = vm::OR; break;
    case tkBAnd:
    case tkBAndEqual: code = vm::AND; break;
    case tkBXor:
    case tkBXorEqual: code = vm::XOR; break;
    case tkShiftLeft:
    case tkLeftEqual: code = vm::SHL; break;
    case tkShiftRight:
    case tkRightEqual: code = isSigned ? vm::SAR : vm::SHR; break;
    case tkEqualEqual: code = vm::EQ; break;
    case tkNotEqual: code = vm::NE; break;
    case tkLessThan: code = isSigned ? vm::LT : vm::LTU; break;
    case tkGreatThan: code = isSigned ? vm::GT : vm::GTU; break;
    case tkLessEqual: code = isSigned ? vm::LE : vm::LEU; break;
    case tkGreatEqual: code = isSigned ? vm::GE : vm::GEU; break;
    default: PARSER_CHECK(("op not implemented", false));
  }
  return isLong ? code + vm::kLongDelta : code;
}

// ---- emission by size ----

void Parser::Lift(int size) {
  PARSER_CHECK(size>0);
  EmitSized(*codeGen, vm::SizedOp::Lift, size);
}

void Parser::Drop(StackValue& sval) {
  if (sval.type && sval.type->kind == TK_VOID) {
    // nothing on the stack
  } else if (sval.IsLValue()) {
    // An address: one word, or a 32-bit far address.
    codeGen->EmitByte(HasFarAddress(sval) ? vm::DROPL : vm::DROP);
  } else {
    PARSER_CHECK_TEXT(sval.type && sval.type->size > 0, "sval.type->size>0");
    EmitSized(*codeGen, vm::SizedOp::Drop, sval.type->size);
  }
  sval.Reset(sharedTypes.Void());
}

void Parser::DiscardValue(int start, StackValue& sval, bool sideEffects) {
  if (!sideEffects)
    codeGen->Truncate(start);
  else
    Drop(sval);
}

void Parser::DiscardCopy(int start, const StackValue& sval, bool sideEffects) {
  StackValue dropped;
  if (sideEffects) dropped = sval;  // only Drop reads it, and leaves it void
  DiscardValue(start, dropped, sideEffects);
}

void Parser::LoadVar(const StrongRef<Type>& t, CodePosition* pos) {
  PARSER_CHECK(t && t->size > 0);
  if (t->isFar) {
    if (pos) ErrorAt(*pos, kErrFarObject);
    Error(kErrFarObject);
  }
  int before = codeGen->length;
  EmitSized(*codeGen, vm::SizedOp::Load, t->size);
  if (pos) {
    int loadLength = codeGen->length - before;
    codeGen->MoveUp(pos->offset, before);
    pos->offset += loadLength;
  }
}

void Parser::StoreVar(const StrongRef<Type>& t) {
  PARSER_CHECK(t && t->size > 0);
  if (t->isFar) Error(kErrFarObject);
  EmitSized(*codeGen, vm::SizedOp::Store, t->size);
}

void Parser::ExchangeVar(const StrongRef<Type>& t) {
  PARSER_CHECK(t && t->size > 0);
  if (t->isFar) Error(kErrFarObject);
  EmitSized(*codeGen, vm::SizedOp::Exchange, t->size);
}

void Parser::InitVar(const StrongRef<Type>& t) {
  PARSER_CHECK(t && t->size > 0);
  if (t->isFar) Error(kErrFarObject);
  EmitSized(*initGen, vm::SizedOp::Store, t->size);
}

void Parser::InitConst(uint32_t value, const StrongRef<Type>& t) {
  PARSER_CHECK(t && t->size > 0);
  switch (t->size) {
    case 1: initGen->EmitOp8(vm::CONSTB, value & 0xFF); break;
    case 2: initGen->EmitOp16(vm::CONST, value & 0xFFFF); break;
    case 4: initGen->EmitOp32(vm::CONSTL, value); break;
    default:
      initGen->EmitOp16(vm::CONSTN, t->size);
      for (int i = 0; i < t->size; ++i) initGen->EmitByte(i < 4 ? (value >> (8 * i)) & 0xFF : 0);
  }
}

// ---- addresses ----

void Parser::ToAbsoluteAddress(int offset, const WeakRef<Object>& obj) {
  ToAbsoluteAddress(offset, obj.Lock());
}

void Parser::ToAbsoluteAddress(int offset, const StrongRef<Object>& o) {
  int op = -1;
  if (o) {
    if (o->kind == OK_FUNCTION)
      op = vm::CADDR;
    else if (IsGlobalVariable(o))
      op = o->type && o->type->isFar ? vm::FADDR : vm::GADDR;
    else if (o->kind == OK_VARIABLE)
      op = vm::LADDR;
    else if (o->kind == OK_PARAMETER)
      op = vm::PADDR;
  }
  if (op < 0) PARSER_CHECK(("variable expected",false));
  codeGen->EmitOpAddress(op, o, offset);
}

void Parser::ToInitAbsoluteAddress(int offset, const StrongRef<Object>& o) {
  PARSER_CHECK_TEXT(o, "obj");
  if (IsGlobalVariable(o)) {
    initGen->EmitOpAddress(o->type && o->type->isFar ? vm::FADDR : vm::GADDR, o, offset);
    return;
  }
  // A function's code address would sit in the initialisation code, which
  // the link neither relocates nor follows when functions are removed: it is
  // no initialisation constant.
  if (o->kind == OK_FUNCTION) Error(kErrGlobalRequired, {o->name});
  ToAbsoluteAddress(offset, o);
}

void Parser::SetAddr(const WeakRef<Object>& obj, int address) { SetAddr(obj.Lock(), address); }

void Parser::SetAddr(const StrongRef<Object>& o, int address) {
  PARSER_CHECK_TEXT(o, "obj");
  if (o->address >= 0) PARSER_CHECK(("object already defined",false));
  o->address = address;
  codeGen->ResolveReferences(o);
  initGen->ResolveReferences(o);
}

// ---- values ----

void Parser::LoadValue(StackValue& sval, CodePosition* pos) {
  if (!sval.IsLValue()) return;
  const StrongRef<Type>& type = sval.type;
  if (type->kind == TK_ARRAY) {
    // The address of an array is the address of its first element.
    sval.type = MakePointer(type->base);
  } else if (type->kind == TK_FUNCTION) {
    int native = type->nativeIndex;
    int builtin = type->builtinIndex;
    if (native >= 0 || builtin >= 0) {
      // A library function has no code address: its address is that of a
      // stub the merge step makes for the object "native$N" or "builtin$N".
      StrongRef<Type> copy = Clone(type);
      std::wstring name;
      if (native >= 0) {
        copy->nativeIndex = -1;
        name = L"native$" + std::to_wstring(native);
      } else {
        copy->builtinIndex = -1;
        name = L"builtin$" + std::to_wstring(builtin);
      }
      StrongRef<Object> stub = environment->DeclareFunction(name, SC_EXTERN, copy);
      sval.object = stub;
      sval.type = stub->type;
      int before = codeGen->length;
      ToAbsoluteAddress(0, stub);
      if (pos) {
        codeGen->MoveUp(pos->offset, before);
        pos->offset += codeGen->length - before;
      }
    }
    sval.type = MakePointer(sval.type);
  } else {
    LoadVar(type, pos);
    sval.offset = -1;
    sval.filled = false;
    sval.value = 0;
  }
  sval.lvalue = false;
}

void Parser::ToRValue(StackValue& sval, const StrongRef<Type>& dest) {
  PARSER_CHECK(dest);
  LoadValue(sval);
  PushSureConversion(sval, dest);
}

void Parser::Dereference(StackValue& sval) {
  const bool isArray = sval.type && sval.type->kind == TK_ARRAY;
  if (!IsPointer(sval.type) && !isArray) Error(kErrPointerOrArrayRequired, {TypeText(sval.type)});
  // An array's address already is its first element's: loading it would only
  // make a pointer type that the next line drops.
  if (!isArray) LoadValue(sval);
  sval.type = sval.type->base;
  sval.lvalue = true;
  // The object lies at the address the constant gives; the constant itself
  // is no longer the value.
  sval.filled = false;
  sval.value = 0;
}

// ---- type checks ----

bool Parser::CompareTypes(bool warn, const StrongRef<Type>& expected,
                          const StrongRef<Type>& found) {
  int warning = 0;
  bool ok = CompatibleTypes(expected, found, warning);
  if (warning == 1)
    Warning(kWarnIndirectionLevels);
  else if (warning == 2 && warn)
    Warning(kWarnIntegerAsPointer);
  return ok;
}

StrongRef<Object> Parser::DeclareObject(Decl& decl, int storage) {
  int kind = OK_TYPE;
  if (storage != SC_TYPEDEF) {
    kind = OK_VARIABLE;
    if (decl.type && decl.type->isFar && storage != SC_EXTERN) Error(kErrFarObject);
    if (!IsDeclarable(decl.type)) Error(kErrVoidDeclaration);
  }
  StrongRef<Object> obj;
  if (storage == SC_STATIC && environment->depth != 0) {
    // A static local keeps its storage in global data under a twin named by
    // the scope and the variable.
    StrongRef<Object> twin = environment->DeclareInGlobals(
        environment->topScope->name + L"$" + decl.name, kind, decl.type);
    obj = environment->Declare(decl.name, kind, SC_STATIC, twin->address, decl.type);
  } else {
    obj = environment->Declare(decl.name, kind, storage, -1, decl.type);
  }
  decl.parent = obj;
  return obj;
}

// ---- texts ----

const wchar_t* Parser::NumberText(int n) {
  std::swprintf(numberText, sizeof numberText / sizeof numberText[0], L"%d", n);
  return numberText;
}

std::wstring Parser::ObjectName(const StackValue& sval) {
  StrongRef<Object> o = sval.object.Lock();
  if (o && !o->name.empty()) return o->name;
  if (sval.IsFilled()) return NumberText(static_cast<int32_t>(sval.value));
  if (sval.type) return TypeText(sval.type);
  return L"UNDEF OBJ";
}

// SetAddr for each object with its address, the references resolved in one
// walk over the pending sites: the string pool's literals are referred to
// from all over the program.
void Parser::SetAddrs(const std::vector<StrongRef<Object>>& objects,
                      const std::vector<int>& addresses) {
  PARSER_CHECK(objects.size() == addresses.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    const StrongRef<Object>& o = objects[i];
    PARSER_CHECK_TEXT(o, "obj");
    if (o->address >= 0) PARSER_CHECK(("object already defined",false));
    o->address = addresses[i];
  }
  codeGen->ResolveReferencesOfAll(objects);
  initGen->ResolveReferencesOfAll(objects);
}

}  // namespace Keelo
