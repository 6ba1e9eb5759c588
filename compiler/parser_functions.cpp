// Function declarations and definitions, and the translation unit: one source
// file compiled inside a "$globals" scope of its own, whose public and extern
// objects are then handed to "$public" for the merge and link steps.
#include <algorithm>
#include <utility>
#include <vector>

#include "compiler/parser.h"
#include "compiler/vmisa/opcodes.h"

namespace Keelo {
namespace {

// Bounds of the module library function numbers.
constexpr uint32_t kMaxNativeIndex = 0xFFFF;
constexpr uint32_t kMaxBuiltinIndex = 0x7F;

// The enumeration constant whose value sets the runtime version.
constexpr const wchar_t* kRuntimeVersionName = L"__VMINFO_RUNTIME_VER__";

}  // namespace

// Program: { Declaration }
void Parser::Program() {
  environment->OpenScope(L"$globals", false);
  while (InSymbolSet(ssDeclarationStart)) Declaration();
  PublishGlobals();
  environment->CloseScope(false);
}

// The file's public and extern variables and functions go to "$public"; a
// file-level __VMINFO_RUNTIME_VER__ sets the runtime version.
void Parser::PublishGlobals() {
  Environment& env = *environment;
  std::vector<ObjectRef> kept;
  kept.reserve(env.globalsScope->objects.size());
  // Each object moves to kept or to "$public"; the list is replaced below.
  for (ObjectRef& object : env.globalsScope->objects) {
    if (object->kind == OK_CONSTANT && object->name == kRuntimeVersionName)
      runtimeVersion = object->address;
    bool published = (object->kind == OK_VARIABLE || object->kind == OK_FUNCTION) &&
                     (object->storage == SC_PUBLIC || object->storage == SC_EXTERN);
    if (!published) {
      kept.push_back(std::move(object));
      continue;
    }
    // The listing stays good: "$public" gains an entry only when nothing
    // was listed under the name.
    const ObjectRef& listed = env.FindInScope(env.publicScope, object->name);
    if (env.IsUndef(listed)) {
      env.publicScope->Append(std::move(object));
    } else {
      listed->storage = object->storage;
      kept.push_back(std::move(object));
    }
  }
  env.globalsScope->objects = std::move(kept);
}

// Declaration: FunDecl | VarDeclStatement
void Parser::Declaration() {
  if (IsFunctionDecl())
    FunDecl();
  else if (InSymbolSet(ssDeclarationStart))
    VarDeclStatement();
  else
    SyntaxError(kSynDeclaration);
}

// FunDecl: ['extern'|'static'] SimType {'*' Qualifiers} ComplexIdent
//          ('{' body '}' | '__attribute__' '((' Ident '(' Number ')' '))' ';' | ';')
void Parser::FunDecl() {
  int storage = SC_PUBLIC;
  if (AcceptOptional(tkExtern))
    storage = SC_EXTERN;
  else if (AcceptOptional(tkStatic))
    storage = SC_STATIC;
  Decl decl;
  decl.type = SimType(true);
  while (lookahead->kind == tkTimes) {
    Pointer(decl.type);
    Qualifiers(decl.type);
  }
  int depth = environment->depth;
  ComplexIdent(decl, false);
  // The declarator must be a function's, with its scope open.
  if (decl.type->kind != TK_FUNCTION || environment->depth != depth + 1) {
    SyntaxError(kSynFunDecl);
    return;
  }
  if (storage != SC_EXTERN && environment->depth > 1) Error(kErrNestedFunction);
  switch (lookahead->kind) {
    case tkOpenBrace: FunctionDefinition(decl, storage); break;
    case tkAttribute: LibraryFunction(decl, storage); break;
    case tkSemicolon: FunctionPrototype(decl, storage); break;
    default: SyntaxError(kSynFunDecl); return;
  }
  environment->CloseScope(false);
}

// ';': a prototype declares the function extern.
void Parser::FunctionPrototype(const Decl& decl, int storage) {
  if (storage == SC_PUBLIC) storage = SC_EXTERN;
  ObjectRef function = environment->DeclareFunction(decl.name, storage, decl.type);
  if (function->storage == SC_STATIC) Error(kErrExternStaticFunction, {function->name});
  Get();
}

// '{' body '}': ENTER with the frame size, the body, and LEAVE RET when the
// end of the body can be reached.
void Parser::FunctionDefinition(const Decl& decl, int storage) {
  Get();
  const Token* open = t;
  ObjectRef function = environment->DeclareFunction(decl.name, storage, decl.type);
  if (storage != SC_STATIC && function->address >= 0) Error(kErrBodyDefined);
  if (storage == SC_EXTERN) Error(kErrExternFunction);
  if (recordDebugLines) RecordDebugLine(*codeGen, codeGen->length, open, L"< ", decl.name);
  function->storage = storage;
  SetAddr(function, codeGen->length);
  codeGen->EmitOp16(vm::ENTER, 0);
  int frameSite = codeGen->length - 2;

  TypeRef returnType = decl.type->returnType;
  bool endReachable = FunctionBody(returnType);
  if (returnType->kind != TK_VOID && endReachable) Warning(kWarnNoReturnValue);

  Scope& scope = *environment->topScope;
  int frame = std::max(scope.highWater, scope.dataSize);
  CheckDataSize(frame);
  scope.highWater = frame;
  codeGen->Patch16(frameSite, frame);
  if (endReachable) {
    codeGen->EmitByte(vm::LEAVE);
    codeGen->EmitByte(vm::RET);
  }
  function->codeSize = codeGen->length - function->address;
  if (recordDebugLines) RecordDebugLine(*codeGen, codeGen->length - 1, lookahead, L"> ", decl.name);
  Expect(tkClosedBrace);
}

// body: { LabelDecl | ExprStatement | Declaration | Statement }
// Returns whether the end of the body can be reached: it cannot only when
// the last thing compiled is a return statement of the function's own scope,
// with no label and no code after it.
bool Parser::FunctionBody(const TypeRef& returnType) {
  int afterReturn = -1;  // code length right after the last return statement
  while (InSymbolSet(ssBlockItem)) {
    const bool isReturn = lookahead->kind == tkReturn;  // a return is always a Statement
    if (BlockItem(returnType))
      afterReturn = -1;  // code after a label can be reached through it
    else if (isReturn)
      afterReturn = codeGen->length;
  }
  return afterReturn != codeGen->length;
}

// '__attribute__' '((' Ident '(' Number ')' '))' ';': binds the declaration
// to a module library function.
void Parser::LibraryFunction(const Decl& decl, int storage) {
  Get();
  Expect(tkOpenParen);
  Expect(tkOpenParen);
  ObjectRef function = environment->DeclareFunction(decl.name, storage, decl.type);
  std::wstring attribute;
  Ident(attribute);
  Expect(tkOpenParen);
  uint32_t number = 0;
  int kind = 0;
  NumberConst(number, kind);
  Expect(tkClosedParen);
  if (attribute == L"native") {
    BindLibraryIndex(function, function->type->nativeIndex, number, kMaxNativeIndex);
  } else if (attribute == L"builtin") {
    if (HasEllipsis(function->type->params)) Error(kErrBuiltinEllipsis);
    BindLibraryIndex(function, function->type->builtinIndex, number, kMaxBuiltinIndex);
  } else if (function->address < 0) {
    // An attribute this compiler does not know binds nothing: the
    // declaration stands as a prototype, so a call to the function is
    // reported by the link step unless a body is given.
    if (function->storage == SC_STATIC) Error(kErrExternStaticFunction, {function->name});
    if (function->storage == SC_PUBLIC) function->storage = SC_EXTERN;
  }
  Expect(tkClosedParen);
  Expect(tkClosedParen);
  Expect(tkSemicolon);
}

void Parser::BindLibraryIndex(const ObjectRef& function, int& index, uint32_t number,
                              uint32_t limit) {
  if (number > limit || (index >= 0 && static_cast<uint32_t>(index) != number))
    Error(kErrLibraryIndex, {number});
  index = static_cast<int>(number);
  function->storage = SC_EXTERN;
}

}  // namespace Keelo
