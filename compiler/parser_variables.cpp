// Variable declarations: the declarators of a declaration, scalar
// initialisers, and the clearing of static variables without one. Static
// variables are initialised by the initialisation code, locals by code in
// their function each time the declaration is reached.
#include "compiler/code_check.h"
#include "compiler/parser.h"
#include "compiler/vmisa/opcodes.h"

namespace Keelo {

// VarDeclStatement: [StorageClass] VarDecl ';'
void Parser::VarDeclStatement() {
  int storage = environment->depth == 0 ? SC_PUBLIC : SC_AUTO;
  if (InSymbolSet(ssStorageClass)) storage = StorageClass();
  VarDecl(storage);
  EndOfStatement();
}

// VarDecl: SimType Declarator ['=' initialiser] { ',' Declarator ['=' initialiser] }
void Parser::VarDecl(int storage) {
  TypeRef base = SimType(true);
  Decl decl;
  InitDeclarator(decl, base, storage);
  while (lookahead->kind == tkComma) {
    if (decl.name.empty()) Error(kErrDeclarationName);
    Get();
    Decl decl2;
    InitDeclarator(decl2, base, storage);
    PARSER_CHECK_TEXT(!(decl2.type->size <= 0 && !IsRecord(decl2.type)),
                      "!(decl2.type->size<=0 && !decl2.type->IsRecord())");
    decl = std::move(decl2);
  }
}

// One declarator, starting from its own copy of the base type, with its
// initialiser; a static variable without one is cleared.
void Parser::InitDeclarator(Decl& decl, const TypeRef& base, int storage) {
  decl.type = CopyType(base);
  Declarator(decl, storage, false);
  if (lookahead->kind == tkEqual) {
    if (storage == SC_EXTERN || storage == SC_TYPEDEF) Error(kErrExternInitialization);
    if (decl.name.empty()) Error(kErrDeclarationName);
    int kind = decl.parent->type->kind;
    if (kind == TK_ARRAY || kind == TK_STRUCT)
      InitArrayDecl(decl.parent);
    else
      InitAssignment(decl.parent);
  } else if (!decl.name.empty() && storage != SC_EXTERN && IsGlobalVariable(decl.parent)) {
    ClearStatic(decl.parent);
  }
  if (decl.parent && IsGlobalVariable(decl.parent))
    CheckDataSize(environment->globalsScope->dataSize);
}

// Clears a static variable in the initialisation code: a constant 0 and a
// store of its width up to 4 bytes, ZERO beyond.
void Parser::ClearStatic(const ObjectRef& obj) {
  ToInitAbsoluteAddress(0, obj);
  int size = obj->type->size;
  if (size > 4) {
    initGen->EmitOp16(vm::ZERO, size);
    return;
  }
  InitConst(0, obj->type);
  InitVar(obj->type);
}

}  // namespace Keelo
