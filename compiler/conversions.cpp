// Conversions between integer and pointer types, and the operand resolution
// of unary and two-operand operators. A constant converted here is reduced to
// its new type's width and extended by its signedness, so that it always
// equals what the VM holds for the same value.
#include "compiler/code_check.h"
#include "compiler/generator.h"
#include "compiler/parser.h"
#include "compiler/vmisa/opcodes.h"

namespace Keelo {

namespace {

bool IsCharKind(const StrongRef<Type>& t) {
  return t && (t->kind == TK_UCHAR || t->kind == TK_CHAR);
}

bool IsScalar(const StrongRef<Type>& t) { return IsPointer(t) || IsInteger(t); }

// Two structures or unions that differ at most in their qualifiers hold the
// same bytes: converting one to the other changes nothing.
bool SameRecord(const StrongRef<Type>& a, const StrongRef<Type>& b) {
  return IsRecord(a) && IsRecord(b) && a->kind == b->kind && a->name == b->name;
}

uint32_t SignExtend16(uint32_t v) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
}
uint32_t SignExtend8(uint32_t v) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
}

}  // namespace

void Parser::PushSureConversion(StackValue& from, const StrongRef<Type>& toType) {
  PARSER_CHECK(toType);
  PARSER_CHECK(!from.IsLValue());
  // The value's own type; from.type changes only at the end.
  const StrongRef<Type>& source = from.type;
  if (SameType(toType, source)) return;
  if (SameRecord(toType, source)) {
    from.type = toType;
    return;
  }
  PARSER_CHECK_TEXT(IsScalar(source), "from.type->IsPointer()||from.type->IsInteger()");
  PARSER_CHECK_TEXT(IsScalar(toType), "toType->IsPointer()||toType->IsInteger()");

  uint32_t v = from.value;
  if (source->size > toType->size) {
    if (IsLong(source)) {
      codeGen->EmitByte(vm::LTRUNC);
      v = IsSigned(toType) ? SignExtend16(v) : (v & 0xFFFF);
    }
    if (IsCharKind(toType)) {
      codeGen->EmitByte(vm::TRUNC);
      v = IsSigned(toType) ? SignExtend8(v) : (v & 0xFF);
    }
  } else if (source->size < toType->size) {
    if (IsCharKind(source)) {
      bool isSigned = IsSigned(source);
      codeGen->EmitByte(isSigned ? vm::SGNEX : vm::ZFILL);
      v = isSigned ? SignExtend8(v) : (v & 0xFF);
    }
    if (toType->size == 4) {
      if (IsPointer(toType) || IsPointer(source)) {
        // A near data address becomes the far address 0x180000 + n.
        codeGen->EmitOp16(vm::CONST, 0x0018);
        v = (v & 0xFFFF) + 0x180000;
      } else if (IsSigned(source)) {
        codeGen->EmitByte(vm::LSGNEX);
        v = SignExtend16(v);
      } else {
        codeGen->EmitByte(vm::LZFILL);
        v &= 0xFFFF;
      }
    }
  }
  from.value = ExtendToType(v, toType);
  from.type = toType;
}

void Parser::PushSureConversion(CodePosition& addr, StackValue& from,
                                const StrongRef<Type>& toType) {
  PARSER_CHECK_TEXT(addr.offset >= 0 && addr.file && addr.line >= 0 && addr.column >= 0,
                    "!!addr");
  // A conversion that changes nothing inserts nothing; the checks of the
  // first form stay with it.
  if (toType && !from.IsLValue() && SameType(toType, from.type)) return;
  codeGen->BeginInsertion(addr.offset);
  PushSureConversion(from, toType);
  addr.offset = codeGen->EndInsertion();
}

void Parser::Resolve(StackValue& sval1, StackValue& sval2, CodePosition& addr) {
  PARSER_CHECK_TEXT(IsScalar(sval1.type) && IsScalar(sval2.type),
                    "(sval1.type->IsInteger()||sval1.type->IsPointer()) && "
                    "(sval2.type->IsInteger()||sval2.type->IsPointer())");
  bool isSigned = IsSigned(sval1.type) && IsSigned(sval2.type);
  if (IsCharKind(sval1.type) && IsCharKind(sval2.type)) isSigned = true;
  const bool isLong = IsLong(sval1.type) || IsLong(sval2.type);
  const StrongRef<Type>& common = isLong ? sharedTypes.Long(isSigned) : sharedTypes.Int(isSigned);
  PushSureConversion(addr, sval1, common);
  ToRValue(sval2, common);
}

void Parser::ResolveShift(StackValue& sval1, StackValue& sval2, CodePosition& addr) {
  PARSER_CHECK_TEXT(IsScalar(sval1.type) && IsScalar(sval2.type),
                    "(sval1.type->IsInteger()||sval1.type->IsPointer()) && "
                    "(sval2.type->IsInteger()||sval2.type->IsPointer())");
  if (IsCharKind(sval1.type)) PushSureConversion(addr, sval1, sharedTypes.Int(true));
  ToRValue(sval2, sharedTypes.Int(true));
}

void Parser::ResolveToBool(StackValue& sval) {
  // An array or a function stands for its address.
  if (sval.IsLValue() && IsPointerLike(sval.type)) LoadValue(sval);
  PARSER_CHECK_TEXT(IsScalar(sval.type), "sval.type->IsInteger()||sval.type->IsPointer()");
  if (IsLong(sval.type)) {
    LoadValue(sval);
    codeGen->EmitOp32(vm::CONSTL, 0);
    codeGen->EmitByte(vm::LNE);
    sval.type = sharedTypes.Int(true);
    sval.value = sval.value != 0 ? 1 : 0;
  } else {
    ToRValue(sval, sharedTypes.Int(true));
  }
}

void Parser::ResolveUnary(StackValue& sval) {
  PARSER_CHECK_TEXT(IsScalar(sval.type), "sval.type->IsInteger()||sval.type->IsPointer()");
  const int kind = sval.type->kind;
  const bool charOrShort = kind >= TK_UCHAR && kind <= TK_SHORT;  // become signed int
  if (IsLong(sval.type))
    ToRValue(sval, sharedTypes.Long(IsSigned(sval.type)));
  else
    ToRValue(sval, sharedTypes.Int(charOrShort || IsSigned(sval.type)));
}

}  // namespace Keelo
