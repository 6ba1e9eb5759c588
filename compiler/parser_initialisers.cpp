// Initialisers. A static variable's initialiser must be a constant or the
// address of a static object and goes into the initialisation code; a local's
// is code in its function. Arrays and structures get one INIT instruction
// whose data bytes are the initialiser laid out byte by byte.
#include <algorithm>

#include "compiler/code_check.h"
#include "compiler/parser.h"
#include "compiler/vmisa/opcodes.h"

namespace Keelo {
namespace {

bool IsCharArray(const TypeRef& type) {
  return type->kind == TK_ARRAY && type->base &&
         (type->base->kind == TK_CHAR || type->base->kind == TK_UCHAR);
}

// A constant, or the address of an object plus a known displacement, whose
// code has no side effects: what a static initialiser may hold.
bool IsInitialiserConstant(const StackValue& sval, bool sideEffects) {
  return (sval.IsFilled() || sval.HasOffset()) && !sideEffects;
}

// A pointer value that designates an object: its address is the initialiser.
bool RefersToObject(const StackValue& sval) { return IsPointer(sval.type) && sval.object.IsLive(); }

// The low `size` bytes of a constant, least significant first.
void EmitConstantBytes(Generator& gen, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) gen.EmitByte(i < 4 ? (value >> (8 * i)) & 0xFF : 0);
}

}  // namespace

// The value of an initialiser must suit the object; the constant 0 may stand
// for a pointer without a warning.
void Parser::CheckInitialiserType(const TypeRef& expected, const StackValue& sval) {
  bool warn = !(sval.IsFilled() && sval.value == 0);
  if (!CompareTypes(warn, expected, sval.type))
    Error(kErrTypeMismatch, {TypeText(expected), TypeText(sval.type)});
}

// InitAssignment: '=' AssignExpr
void Parser::InitAssignment(const ObjectRef& obj) {
  Expect(tkEqual);
  ToInitAbsoluteAddress(0, obj);
  int codeStart = codeGen->length;
  int initStart = initGen->length;
  StackValue sval;
  bool sideEffects = false;
  AssignExpr(sval, true, sideEffects);
  LoadValue(sval);
  CheckInitialiserType(obj->type, sval);
  if (!IsGlobalVariable(obj)) {
    ToRValue(sval, obj->type);
    StoreVar(obj->type);
    return;
  }
  if (!IsInitialiserConstant(sval, sideEffects)) Error(kErrNotConstantInitializer);
  codeGen->Truncate(codeStart);
  int valueStart = initGen->length;
  if (RefersToObject(sval)) {
    if (obj->type->size != sval.type->size)
      Error(kErrIndirectionMismatch, {TypeText(obj->type), TypeText(sval.type)});
    ObjectRef target = sval.object.Lock();
    if (!IsGlobalVariable(target)) Error(kErrGlobalRequired, {ObjectName(sval)});
    PARSER_CHECK(sval.HasOffset());
    ToInitAbsoluteAddress(sval.offset, target);
  } else {
    PARSER_CHECK(obj->type->size <= 4);
    InitConst(sval.value, obj->type);
  }
  InitVar(obj->type);
  // Initialisation code that reading the expression added goes behind the
  // store, so that the value and the store follow the target address.
  initGen->MoveUp(initStart, valueStart);
}

// Where the initialiser of the object goes.
Generator& Parser::InitTarget(const ObjectRef& obj) {
  return IsGlobalVariable(obj) ? *initGen : *codeGen;
}

// An array of unknown length takes its length from the initialiser, and the
// object's storage grows with it.
void Parser::GrowToInitialiser(const ObjectRef& obj, const TypeRef& type, int size) {
  CheckDataSize(size);
  type->size = size;
  if (IsGlobalVariable(obj))
    environment->Reserve(obj);
  else
    environment->topScope->dataSize += size;
}

// InitArrayDecl: '=' (InitializationExpr | String | AssignExpr)
void Parser::InitArrayDecl(const ObjectRef& obj) {
  Expect(tkEqual);
  bool isStatic = IsGlobalVariable(obj);
  if (lookahead->kind != tkString && lookahead->kind != tkOpenBrace) {
    if (obj->type->kind == TK_ARRAY) Error(kErrIllegalArrayInit);
    if (isStatic) Error(kErrStaticInitialization);
    AssignStruct(obj);
    return;
  }
  Generator& gen = InitTarget(obj);
  if (isStatic)
    ToInitAbsoluteAddress(0, obj);
  else
    ToAbsoluteAddress(0, obj);
  gen.EmitOp16(vm::INIT, obj->type->size);
  int countSite = gen.length - 2;
  if (lookahead->kind == tkOpenBrace)
    InitializationExpr(obj->type, obj);
  else
    StringArrayInitialization(obj->type, obj);
  gen.Patch16(countSite, obj->type->size);
}

// A local structure initialised from a structure value of its own type.
void Parser::AssignStruct(const ObjectRef& obj) {
  ToAbsoluteAddress(0, obj);
  StackValue sval;
  bool sideEffects = false;
  AssignExpr(sval, true, sideEffects);
  if (!IsStruct(sval.type)) Error(kErrTypeMismatch, {TypeText(obj->type), TypeText(sval.type)});
  if (sval.type->name != obj->type->name)
    Error(kErrRecordMismatch, {TypeText(obj->type), TypeText(sval.type)});
  LoadValue(sval);
  StoreVar(obj->type);
}

// InitializationExpr: '{' element { ',' element } [','] '}'
// element: InitializationExpr | String (in an array of char arrays) | AssignExpr
void Parser::InitializationExpr(const TypeRef& typeObj, const ObjectRef& obj) {
  Expect(tkOpenBrace);
  bool isArray = typeObj->kind == TK_ARRAY;
  if (!isArray && !IsStruct(typeObj)) Error(kErrArrayOrRecordLeft);
  Generator& gen = InitTarget(obj);
  int reserved = typeObj->size;  // 0: the length comes from the list
  int count = 0;
  size_t member = 0;
  PARSER_CHECK_TEXT(isArray || !typeObj->members->empty(),
                    "!typeObj->IsStruct() || (args != typeObj->members->end())");
  for (bool first = true;; first = false) {
    bool full = isArray ? reserved > 0 && count >= reserved : member == typeObj->members->size();
    if (!first && full) Error(kErrTooManyInitializers);
    TypeRef element = isArray ? typeObj->base : (*typeObj->members)[member++]->type;
    if (lookahead->kind == tkOpenBrace)
      InitializationExpr(element, obj);
    else if (isArray && IsCharArray(element) && lookahead->kind == tkString)
      StringArrayInitialization(element, obj);
    else if (InSymbolSet(ssExpressionStart))
      InitElement(gen, element);
    else
      SyntaxError(first ? kSynFirstElement : kSynLaterElement);
    count += element->size;
    if (!IsNotLastComma()) break;
    Expect(tkComma);
  }
  AcceptOptional(tkComma);
  if (reserved == 0) {
    PARSER_CHECK_TEXT(!IsGlobalVariable(obj) || obj->type == typeObj, "obj->type == typeObj");
    GrowToInitialiser(obj, typeObj, count);
  } else if (count < reserved) {
    EmitConstantBytes(gen, 0, reserved - count);
  }
  Expect(tkClosedBrace);
}

// One expression element of a brace list: a constant, or the address of a
// static object, written as data bytes of the element's size.
void Parser::InitElement(Generator& gen, const TypeRef& element) {
  int start = codeGen->length;
  StackValue sval;
  bool sideEffects = false;
  AssignExpr(sval, true, sideEffects);
  LoadValue(sval);
  CheckInitialiserType(element, sval);
  if (!IsInitialiserConstant(sval, sideEffects)) Error(kErrNotConstantInitializer);
  codeGen->Truncate(start);
  int s = element->size;
  if (RefersToObject(sval)) {
    if (s != sval.type->size)
      Error(kErrIndirectionMismatch, {TypeText(element), TypeText(sval.type)});
    ObjectRef target = sval.object.Lock();
    if (!IsGlobalVariable(target)) Error(kErrIllegalInitialization);
    PARSER_CHECK(sval.HasOffset());
    gen.EmitAddress(target, sval.offset);
    return;
  }
  PARSER_CHECK(s <= 4);
  EmitConstantBytes(gen, sval.value, s);
}

// StringArrayInitialization: String
// The characters' low bytes and the terminating 0, then zeros up to the
// array's size. A literal longer than a fixed-size array is cut to the
// array's size: the initialiser never writes past the object.
void Parser::StringArrayInitialization(const TypeRef& type, const ObjectRef& obj) {
  int start = codeGen->length;
  std::wstring text;
  int length = 0;
  StringConst(text, length);
  if (!IsCharArray(type))
    Error(kErrTypeMismatch, {TypeText(MakeArray(MakeChar(true))), TypeText(type)});
  if (type->size == 0) {
    PARSER_CHECK_TEXT(!IsGlobalVariable(obj) || obj->type == type, "obj->type == type");
    GrowToInitialiser(obj, type, length);
  } else if (type->size < length) {
    Warning(kWarnStringTooLong, {obj->name});
  }
  codeGen->Truncate(start);
  Generator& gen = InitTarget(obj);
  size_t characters = std::min(text.size(), static_cast<size_t>(length > 0 ? length - 1 : 0));
  for (int i = 0; i < type->size; ++i)
    gen.EmitByte(static_cast<size_t>(i) < characters ? text[i] & 0xFF : 0);
}

}  // namespace Keelo
