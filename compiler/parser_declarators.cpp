// Type specifiers, declarators, structures, unions and enumerations: the
// productions that read the declaration syntax, build the Type records and
// declare the objects of declarators.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "compiler/code_check.h"
#include "compiler/parser.h"
#include "compiler/scanner.h"

namespace Keelo {
namespace {

// The largest size the 16-bit data space holds: objects, frames and the
// global data area of the whole program.
constexpr int64_t kMaxDataSize = 0xFFFF;

bool IsQualifierToken(int kind) { return kind == tkConst || kind == tkVolatile || kind == tkFar; }

// Structure, union and enumeration types belong to their tag.
bool IsTagType(const TypeRef& type) {
  return type && (type->kind == TK_STRUCT || type->kind == TK_UNION || type->kind == TK_ENUM);
}

}  // namespace

// ---- helpers ----

bool Parser::AcceptOptional(int kind) {
  if (lookahead->kind != kind) return false;
  Get();
  return true;
}

void Parser::CheckDataSize(int64_t size) {
  if (size > kMaxDataSize) Error(kErrDeclarationSize, {size});
}

// A copy of a declaration's base type that declarators may change in place.
// The chain of pointers and arrays is copied; a tag type met in it is shared,
// so that a body given later completes every use of the tag. A shared basic
// type needs no copy: Qualify copies it before changing it.
TypeRef Parser::CopyType(const TypeRef& type) {
  if (!type || IsTagType(type) || sharedTypes.Holds(type)) return type;
  TypeRef copy = Clone(type);
  for (TypeRef from = type, to = copy; from->base; from = from->base, to = to->base) {
    if (IsTagType(from->base)) {
      to->base = from->base;
      break;
    }
  }
  return copy;
}

// Sets qualifiers on a type. A tag's type is shared by every use of the tag,
// so a qualified use gets a copy of its own; a copy of a tag still without a
// body is remembered so that it takes the size the body gives.
void Parser::Qualify(TypeRef& type, bool isConst, bool isVolatile, bool isFar) {
  bool adds =
      (isConst && !type->isConst) || (isVolatile && !type->isVolatile) || (isFar && !type->isFar);
  if (!adds) return;
  if (IsTagType(type)) {
    type = Clone(type);
    if (type->size == 0) incompleteTagCopies.push_back(WeakRef<Type>(type));
  } else if (sharedTypes.Holds(type)) {
    type = Clone(type);
  }
  if (isConst) type->isConst = true;
  if (isVolatile) type->isVolatile = true;
  if (isFar) type->isFar = true;
}

// A body for a tag declared earlier in the same scope: the earlier type takes
// the members and the size, and so do its qualified copies.
void Parser::CompleteTag(const TypeRef& earlier, const TypeRef& body) {
  if (!earlier->members->empty()) Error(kErrTypeDefined, {TypeText(earlier)});
  earlier->members->insert(earlier->members->end(), body->members->begin(), body->members->end());
  earlier->size = body->size;
  tagCycleBreaker.Add(earlier);
  std::erase_if(incompleteTagCopies, [&](const WeakRef<Type>& copy) {
    if (copy.IsExpired()) return true;
    if (copy->members != earlier->members) return false;
    copy->size = earlier->size;
    return true;
  });
}

Parser::TagCycleBreaker::~TagCycleBreaker() {
  // Hold every list first: emptying one list may release another.
  std::vector<StrongRef<MemberList>> live;
  for (const WeakRef<MemberList>& list : lists_)
    if (list.IsLive()) live.push_back(list.Lock());
  for (const StrongRef<MemberList>& list : live) list->clear();
}

// StorageClass: 'static' | 'extern' | 'register' | 'auto' | 'typedef'
int Parser::StorageClass() {
  int storage = SC_NONE;
  switch (lookahead->kind) {
    case tkStatic: storage = SC_STATIC; break;
    case tkExtern: storage = SC_EXTERN; break;
    case tkRegister:
    case tkAuto: storage = SC_AUTO; break;
    case tkTypedef: storage = SC_TYPEDEF; break;
    default: SyntaxError(kSynStorageClass); return storage;
  }
  Get();
  return storage;
}

// Qualifier: 'const' | 'volatile' | 'far'
void Parser::Qualifier(bool& isConst, bool& isVolatile, bool& isFar) {
  bool* flag = nullptr;
  switch (lookahead->kind) {
    case tkConst: flag = &isConst; break;
    case tkVolatile: flag = &isVolatile; break;
    case tkFar: flag = &isFar; break;
    default: SyntaxError(kSynQualifier); return;
  }
  Get();
  if (*flag) Error(kErrDuplicateQualifier, {t->text});
  *flag = true;
}

// Qualifiers: { Qualifier }
void Parser::Qualifiers(TypeRef& type) {
  bool isConst = false, isVolatile = false, isFar = false;
  while (IsQualifierToken(lookahead->kind)) Qualifier(isConst, isVolatile, isFar);
  Qualify(type, isConst, isVolatile, isFar);
}

// Pointer: '*'
void Parser::Pointer(TypeRef& type) {
  Expect(tkTimes);
  type = MakePointer(type);
}

// IntegerType: ('signed'|'unsigned') ['long' ['int'] | 'short' ['int']
//                 | 'int' ['long'|'short'] | 'char']
//            | 'long' ['int'] | 'short' ['int'] | 'int' ['long'|'short'] | 'char'
// The result is a shared record (Qualify copies it before qualifying).
TypeRef Parser::IntegerType() {
  bool isSigned = true;
  auto of = [&](int signedKind) -> const TypeRef& {
    return sharedTypes.Basic(isSigned ? signedKind : signedKind - 1);
  };
  if (lookahead->kind == tkSigned || lookahead->kind == tkUnsigned) {
    isSigned = lookahead->kind == tkSigned;
    Get();
    if (!InSymbolSet(ssIntegerKeyword)) return of(TK_INT);
  }
  switch (lookahead->kind) {
    case tkLong:
      Get();
      AcceptOptional(tkInt);
      return of(TK_LONG);
    case tkShort:
      Get();
      AcceptOptional(tkInt);
      return of(TK_SHORT);
    case tkInt:
      Get();
      if (AcceptOptional(tkLong)) return of(TK_LONG);
      if (AcceptOptional(tkShort)) return of(TK_SHORT);
      return of(TK_INT);
    case tkChar: Get(); return of(TK_CHAR);
    default: SyntaxError(kSynIntegerType); return MakeInt(isSigned);
  }
}

// SimpleType: 'void' | IntegerType | TypeName | Structs
TypeRef Parser::SimpleType(bool defining) {
  switch (lookahead->kind) {
    case tkVoid: Get(); return sharedTypes.Void();
    case tkIdent: {
      const std::wstring_view name = IdentText();
      ObjectRef named = environment->Find(name, false);
      if (named->kind != OK_TYPE) Error(kErrTypeNotDefined, {name});
      // A copy, so that qualifiers and declarators never change the type name.
      return CopyType(named->type);
    }
    case tkStruct:
    case tkUnion:
    case tkEnum: return Structs(defining);
    default:
      if (InSymbolSet(ssIntegerType)) return IntegerType();
      SyntaxError(kSynSimpleType);
      return MakeInt(true);
  }
}

// SimType: Qualifier { Qualifier } [SimpleType] | SimpleType Qualifiers
TypeRef Parser::SimType(bool defining) {
  if (IsQualifierToken(lookahead->kind)) {
    bool isConst = false, isVolatile = false, isFar = false;
    while (IsQualifierToken(lookahead->kind)) Qualifier(isConst, isVolatile, isFar);
    // Qualifiers alone qualify int.
    TypeRef type = IsTypeName() ? SimpleType(defining) : MakeInt(true);
    Qualify(type, isConst, isVolatile, isFar);
    return type;
  }
  if (InSymbolSet(ssSimpleType)) {
    TypeRef type = SimpleType(defining);
    Qualifiers(type);
    return type;
  }
  SyntaxError(kSynSimType);
  return MakeInt(true);
}

// Structs: ('struct'|'union'|'enum') [Ident] ['{' FieldList or EnumList '}']
TypeRef Parser::Structs(bool defining) {
  NestingGuard guard(*this);
  int kind = TK_STRUCT;
  switch (lookahead->kind) {
    case tkStruct: kind = TK_STRUCT; break;
    case tkUnion: kind = TK_UNION; break;
    case tkEnum: kind = TK_ENUM; break;
    default: SyntaxError(kSynStructs); return MakeInt(true);
  }
  Get();
  TypeRef type = MakeRecord(kind);
  std::wstring tag;
  bool hasTag = lookahead->kind == tkIdent;
  if (hasTag) Ident(tag);
  bool hasBody = lookahead->kind == tkOpenBrace;
  if (hasBody) {
    // Registered before the body: an error inside it leaves the cycle too.
    tagCycleBreaker.Add(type);
    if (kind == TK_ENUM)
      EnumList(type);
    else
      FieldList(type);
  }
  if (!hasTag && !hasBody) Error(kErrTagOrMembers);
  if (!hasTag) tag = environment->AnonymousName();
  type->name = L"tag$" + tag;

  ObjectRef tagObject;
  if (hasBody) {
    if (!defining) Error(kErrIllegalRecord);
    tagObject = environment->DefineTag(type->name, SC_AUTO, type);
    if (tagObject->type != type) CompleteTag(tagObject->type, type);
  } else if (defining) {
    tagObject = environment->ReferenceTag(type->name, SC_AUTO, type);
  } else {
    tagObject = environment->Find(type->name, false);
    if (environment->IsUndef(tagObject)) Error(kErrTypeNotDefined, {type->name});
  }
  return tagObject->type;
}

// FieldList: '{' { SimType Field { ',' Field } ';' } '}'
void Parser::FieldList(const TypeRef& record) {
  Expect(tkOpenBrace);
  environment->OpenScope(environment->BlockScopeName(), true);
  record->size = 0;
  // A declaration without a declarator (int; or a nested tag definition)
  // declares no member and takes no room.
  auto addMember = [&](TypeRef type) {
    if (!Field(type)) return;
    int64_t size = record->kind == TK_UNION ? std::max(record->size, type->size)
                                            : int64_t{record->size} + type->size;
    CheckDataSize(size);
    record->size = static_cast<int>(size);
  };
  while (InSymbolSet(ssQualifiedType)) {
    TypeRef base = SimType(true);
    addMember(base);
    while (AcceptOptional(tkComma)) addMember(CopyType(base));
    Expect(tkSemicolon);
  }
  for (const ObjectRef& object : environment->topScope->objects)
    if (object->kind == OK_VARIABLE) record->members->push_back(object);
  environment->CloseScope(true);
  if (record->size == 0) Error(kErrEmptyRecord);
  Expect(tkClosedBrace);
}

// Field: Ident ':' Number | Declarator
bool Parser::Field(TypeRef& type) {
  if (IsLabel()) {
    Decl decl;
    Ident(decl.name);
    Expect(tkColon);
    uint32_t width = 0;
    int kind = 0;
    NumberConst(width, kind);
    if (!IsInteger(type)) Error(kErrIntegerRequired, {TypeText(type)});
    if (width > 8u * static_cast<uint32_t>(type->size)) Error(kErrIllegalSize, {width});
    // The width is checked, not kept: a bit field takes its whole type.
    decl.type = type;
    DeclareObject(decl, SC_AUTO);
    return true;
  }
  if (!InSymbolSet(ssMemberDeclarator)) {
    SyntaxError(kSynField);
    return false;
  }
  Decl decl;
  decl.type = type;
  Declarator(decl, SC_AUTO, false);
  type = decl.type;
  return static_cast<bool>(decl.parent);
}

// EnumList: '{' Enumerator { ',' Enumerator } [','] '}'
void Parser::EnumList(const TypeRef& enumType) {
  Expect(tkOpenBrace);
  environment->OpenScope(environment->BlockScopeName(), true);
  int32_t counter = 0;
  Enumerator(counter, enumType);
  while (IsNotLastComma()) {
    Expect(tkComma);
    Enumerator(counter, enumType);
  }
  AcceptOptional(tkComma);
  for (const ObjectRef& object : environment->topScope->objects)
    enumType->members->push_back(object);
  environment->CloseScope(true);
  Expect(tkClosedBrace);
}

// Enumerator: Ident ['=' QuestionExpr]
void Parser::Enumerator(int32_t& counter, const TypeRef& enumType) {
  std::wstring name;
  Ident(name);
  if (AcceptOptional(tkEqual))
    counter = static_cast<int32_t>(ConstantExpression(false, false).value);
  ObjectRef constant = environment->Declare(name, OK_CONSTANT, SC_NONE, -1, enumType);
  constant->address = counter;
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1);
}

// Reads a constant expression for a dimension or an enumerator; its code is
// cut back, only the value is kept.
StackValue Parser::ConstantExpression(bool commaAllowed, bool integerRequired) {
  int start = codeGen->length;
  StackValue sval;
  bool sideEffects = false;
  if (commaAllowed)
    Expr(sval, true, sideEffects);
  else
    QuestionExpr(sval, true, sideEffects);
  if (integerRequired && !IsInteger(sval.type)) Error(kErrIntegerRequired, {TypeText(sval.type)});
  if (!sval.IsFilled() || sideEffects) Error(kErrConstantRequired);
  codeGen->Truncate(start);
  return sval;
}

// Declarator: { '*' Qualifiers } [ComplexIdent]
void Parser::Declarator(Decl& decl, int storage, bool abstract) {
  while (lookahead->kind == tkTimes) {
    Pointer(decl.type);
    Qualifiers(decl.type);
  }
  if (lookahead->kind == tkIdent || lookahead->kind == tkOpenParen) {
    int depth = environment->depth;
    ComplexIdent(decl, abstract);
    // A function declarator opened the function's scope for its parameters;
    // only a function definition keeps it, so close it here.
    while (environment->depth > depth) environment->CloseScope(false);
  }
  if (abstract || decl.name.empty()) return;
  // Only the function declaration declares functions; a function declarator
  // among variables or members is refused (a type name may be a function type).
  if (decl.type->kind == TK_FUNCTION && storage != SC_TYPEDEF) Error(kErrNestedFunction);
  DeclareObject(decl, storage);
}

// A suffix needs a type to apply to; a parenthesised declarator without a
// pointer has none.
bool Parser::RequireSuffixBase(const TypeRef& type, int syntaxError) {
  if (!type) SyntaxError(syntaxError);
  return static_cast<bool>(type);
}

// '(' Params: the type becomes a function returning it; the parameters are
// declared in the function's scope, which a function declaration keeps open.
void Parser::FunctionSuffix(Decl& decl, bool keepScopeOpen) {
  decl.type = MakeFunction(decl.type, ParamRef());
  environment->OpenScope(decl.name, false);
  Params(decl.type->params);
  if (!keepScopeOpen) environment->CloseScope(false);
}

// ComplexIdent: Ident ['(' Params | ArrayDims]
//             | '(' ['*' Qualifiers {'*' Qualifiers}] [ComplexIdent] ')' ['(' Params | ArrayDims]
void Parser::ComplexIdent(Decl& decl, bool abstract) {
  NestingGuard guard(*this);
  if (lookahead->kind == tkIdent) {
    Ident(decl.name);
    if (abstract) Error(kErrCastIdentifier, {decl.name});
    if (lookahead->kind == tkOpenParen) {
      if (RequireSuffixBase(decl.type, kSynComplexIdent)) FunctionSuffix(decl, true);
    } else if (lookahead->kind == tkOpenBracket) {
      if (RequireSuffixBase(decl.type, kSynComplexIdent)) ArrayDims(decl.type);
    }
  } else if (lookahead->kind == tkOpenParen) {
    ParenthesisedIdent(decl, abstract, false);
  } else {
    SyntaxError(kSynComplexIdent);
  }
}

// ComplexIdentPrototype: Ident [ArrayDimsPrototype]
//                      | '(' ['*' ...] [ComplexIdentPrototype] ')' ['(' Params | ArrayDims]
void Parser::ComplexIdentPrototype(Decl& decl) {
  NestingGuard guard(*this);
  if (lookahead->kind == tkIdent) {
    Ident(decl.name);
    if (lookahead->kind == tkOpenBracket && RequireSuffixBase(decl.type, kSynComplexIdentPrototype))
      ArrayDimsPrototype(decl.type);
  } else if (lookahead->kind == tkOpenParen) {
    ParenthesisedIdent(decl, false, true);
  } else {
    SyntaxError(kSynComplexIdentPrototype);
  }
}

// '(' ['*' Qualifiers {'*' Qualifiers}] [declarator core] ')' [suffix]: reads
// the parentheses and the suffix that applies to the outer type. The
// innermost pointer gets a placeholder width of 1 until its pointee is known,
// so that arrays built on it inside the parentheses keep their lengths.
Parser::InnerDeclarator Parser::ParenthesisedDeclarator(Decl& outer, bool abstract,
                                                        bool prototype) {
  int syntaxError = prototype ? kSynComplexIdentPrototype : kSynComplexIdent;
  Get();
  InnerDeclarator inner;
  if (lookahead->kind == tkTimes) {
    Get();
    inner.pointer = MakePointer();
    inner.pointer->size = 1;
    inner.decl.type = inner.pointer;
    Qualifiers(inner.decl.type);
    while (lookahead->kind == tkTimes) {
      Pointer(inner.decl.type);
      Qualifiers(inner.decl.type);
    }
  }
  if (lookahead->kind == tkIdent || lookahead->kind == tkOpenParen) {
    if (prototype)
      ComplexIdentPrototype(inner.decl);
    else
      ComplexIdent(inner.decl, abstract);
  }
  if (!prototype && inner.decl.name.empty() && !abstract) Error(kErrNameRequired);
  Expect(tkClosedParen);
  if (lookahead->kind == tkOpenParen) {
    if (RequireSuffixBase(outer.type, syntaxError)) FunctionSuffix(outer, false);
  } else if (lookahead->kind == tkOpenBracket) {
    if (RequireSuffixBase(outer.type, syntaxError)) ArrayDims(outer.type);
  }
  if (!prototype && outer.type && outer.type->size <= 0)
    Error(kErrDeclarationSize, {outer.type->size});
  return inner;
}

// A parenthesised declarator in place of the identifier: the declared type is
// the one built inside the parentheses, bound to the outer type.
void Parser::ParenthesisedIdent(Decl& decl, bool abstract, bool prototype) {
  InnerDeclarator inner = ParenthesisedDeclarator(decl, abstract, prototype);
  if (inner.pointer) {
    TypeRef typePtr = inner.pointer;
    PARSER_CHECK_TEXT(IsPointer(typePtr), "typePtr->IsPointer()");
    BindInnerDeclarator(decl, inner);
  }
  decl.name = inner.decl.name;
}

// The innermost pointer of the parentheses points at the outer type; the
// arrays built on it take its final width, level by level; the declared type
// is the one built inside the parentheses.
void Parser::BindInnerDeclarator(Decl& outer, InnerDeclarator& inner) {
  struct Level {
    TypeRef array;
    int64_t length;
  };
  std::vector<Level> levels;
  for (TypeRef level = inner.decl.type; level && level != inner.pointer; level = level->base) {
    if (level->kind == TK_ARRAY) {
      int elementSize = level->base->size;
      levels.push_back({level, elementSize > 0 ? level->size / elementSize : 0});
    } else if (level->kind != TK_POINTER) {
      break;
    }
  }
  SetPointee(inner.pointer, outer.type);
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
    int64_t size = it->length * it->array->base->size;
    CheckDataSize(size);
    it->array->size = static_cast<int>(size);
  }
  outer.type = inner.decl.type;
}

// '[' [Expr] ']' { '[' Expr ']' }: the lengths, the first 0 when left open.
std::vector<int32_t> Parser::ArrayDimensions() {
  Expect(tkOpenBracket);
  int start = codeGen->length;
  std::vector<int32_t> lengths;
  lengths.push_back(InSymbolSet(ssExpressionStart) ? ArrayLength() : 0);
  Expect(tkClosedBracket);
  while (AcceptOptional(tkOpenBracket)) {
    lengths.push_back(ArrayLength());
    Expect(tkClosedBracket);
  }
  codeGen->Truncate(start);
  return lengths;
}

int32_t Parser::ArrayLength() {
  int32_t length = static_cast<int32_t>(ConstantExpression(true, true).value);
  if (length <= 0) Error(kErrIllegalArrayLength, {length});
  return length;
}

// An array of far elements is itself far: the whole object lies in far
// memory and is reached through its 32-bit address.
TypeRef Parser::MakeSizedArray(const TypeRef& element, int64_t length) {
  TypeRef array = MakeArray(element);
  array->isFar = element->isFar;
  int64_t size = length * element->size;
  CheckDataSize(size);
  array->size = static_cast<int>(size);
  return array;
}

// ArrayDims: int a[2][3] is an array of 2 arrays of 3 ints.
void Parser::ArrayDims(TypeRef& type) {
  std::vector<int32_t> lengths = ArrayDimensions();
  for (auto it = lengths.rbegin(); it != lengths.rend(); ++it) type = MakeSizedArray(type, *it);
}

// ArrayDimsPrototype: a parameter int m[][4] is a pointer to arrays of 4 ints.
void Parser::ArrayDimsPrototype(TypeRef& type) {
  std::vector<int32_t> lengths = ArrayDimensions();
  for (size_t i = lengths.size() - 1; i > 0; --i) type = MakeSizedArray(type, lengths[i]);
  type = MakePointer(type);
}

// "(" followed by ")" or by "void" ")".
bool Parser::IsEmptyParameterList() {
  scanner->ResetLookahead();
  const Token* next = scanner->Peek();
  if (next->kind == tkClosedParen) return true;
  return next->kind == tkVoid && scanner->Peek()->kind == tkClosedParen;
}

// Params: '(' ['void'] ')' | '(' Param { ',' Param } [',' '...'] ')'
// Param: SimType { '*' Qualifiers } [ComplexIdentPrototype]
void Parser::Params(ParamRef& list) {
  if (lookahead->kind == tkOpenParen && IsEmptyParameterList()) {
    Get();
    AcceptOptional(tkVoid);
    Expect(tkClosedParen);
    list = MakeParam(MakeVoid());
    return;
  }
  if (lookahead->kind != tkOpenParen) {
    SyntaxError(kSynParams);
    return;
  }
  Get();
  ParamRef* tail = &list;
  for (bool first = true;; first = false) {
    Decl decl;
    decl.type = SimType(!first);
    while (lookahead->kind == tkTimes) {
      Pointer(decl.type);
      Qualifiers(decl.type);
    }
    if (lookahead->kind == tkIdent || lookahead->kind == tkOpenParen) ComplexIdentPrototype(decl);
    if (!IsDeclarable(decl.type)) Error(kErrVoidDeclaration);
    if (decl.type->size <= 0 && decl.type->kind != TK_ARRAY)
      PARSER_CHECK_TEXT(false, "(\"illegal type size\",false)");
    if (decl.type->kind == TK_ARRAY) decl.type = MakePointer(decl.type->base);
    *tail = MakeParam(decl.type);
    tail = &(*tail)->next;
    if (!decl.name.empty()) environment->Declare(decl.name, OK_PARAMETER, SC_AUTO, -1, decl.type);
    if (lookahead->kind != tkComma) break;
    scanner->ResetLookahead();
    if (scanner->Peek()->kind == tkEllipsis) {
      Get();
      Get();
      *tail = MakeParam(MakeType(TK_ELLIPSIS));
      break;
    }
    Get();
  }
  Expect(tkClosedParen);
}

}  // namespace Keelo
