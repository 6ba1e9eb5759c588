// Types of the compiled language: the Type record, its factories and
// predicates, the comparisons the semantic routines use, and the display text
// that diagnostics quote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compiler/block_pool.h"
#include "compiler/safeptr.h"

namespace Keelo {

struct Object;
struct ParamNode;

enum TypeKinds {
  TK_BLANK = 0,
  TK_VOID = 1,
  TK_UCHAR = 2,
  TK_CHAR = 3,
  TK_USHORT = 4,
  TK_SHORT = 5,
  TK_UINT = 6,
  TK_INT = 7,
  TK_ULONG = 8,
  TK_LONG = 9,
  TK_POINTER = 10,
  TK_ARRAY = 11,
  TK_ELLIPSIS = 12,
  TK_FUNCTION = 13,
  TK_STRUCT = 14,
  TK_UNION = 15,
  TK_ENUM = 16,
};

// The members of a structure, union or enumeration, in declaration order;
// shared between a type and its clones.
using MemberList = std::vector<StrongRef<Object>>;

struct Type {
  int kind = TK_BLANK;
  std::wstring name;            // "tag$" + tag for struct, union and enum
  StrongRef<Type> base;         // pointer: pointed-to type; array: element type
  StrongRef<Type> returnType;   // function
  StrongRef<ParamNode> params;  // function: first parameter node
  int nativeIndex = -1;
  int builtinIndex = -1;
  bool isVolatile = false;
  bool isConst = false;
  bool isFar = false;
  int size = 0;
  StrongRef<MemberList> members;

  // Out of line: a member list's objects are complete types only there.
  Type();
  explicit Type(int kind);
  Type(const Type&);
  ~Type();

  KEELO_POOLED_RECORD(Type)
};

// One node of a parameter list.
struct ParamNode {
  StrongRef<Type> type;
  StrongRef<ParamNode> next;

  ParamNode() = default;
  ParamNode(StrongRef<Type> type, StrongRef<ParamNode> next)
      : type(std::move(type)), next(std::move(next)) {}

  KEELO_POOLED_RECORD(ParamNode)
};

using TypeRef = StrongRef<Type>;
using ParamRef = StrongRef<ParamNode>;

// ---- factories ----
TypeRef MakeType(int kind);
TypeRef MakeBlank();
TypeRef MakeVoid();
TypeRef MakeChar(bool isSigned);
TypeRef MakeShort(bool isSigned);
TypeRef MakeInt(bool isSigned);
TypeRef MakeLong(bool isSigned);
TypeRef MakePointer(const TypeRef& base = TypeRef());
void SetPointee(const TypeRef& pointer, const TypeRef& base);
TypeRef MakeArray(const TypeRef& element);
TypeRef MakeRecord(int kind);  // TK_STRUCT, TK_UNION or TK_ENUM
TypeRef MakeFunction(const TypeRef& returnType, const ParamRef& params);
ParamRef MakeParam(const TypeRef& type);
ParamRef MakeParamNode(const TypeRef& type, const ParamRef& next);

// ---- predicates (a null type is none of these) ----
// Plain tests of the kind, defined here so that the semantic routines that
// ask them for every operand pay no call.
inline int KindOf(const TypeRef& t) { return t ? t->kind : -1; }
inline bool IsInteger(const TypeRef& t) {
  int k = KindOf(t);
  return (k >= TK_UCHAR && k <= TK_LONG) || k == TK_ENUM;
}
inline bool IsPointer(const TypeRef& t) { return KindOf(t) == TK_POINTER; }
inline bool IsUnsigned(const TypeRef& t) {
  int k = KindOf(t);
  return k == TK_UCHAR || k == TK_USHORT || k == TK_UINT || k == TK_ULONG || k == TK_POINTER;
}
inline bool IsSigned(const TypeRef& t) {
  int k = KindOf(t);
  return k == TK_CHAR || k == TK_SHORT || k == TK_INT || k == TK_LONG || k == TK_ENUM;
}
inline bool IsFunctionPointer(const TypeRef& t) {
  return IsPointer(t) && KindOf(t->base) == TK_FUNCTION;
}
inline bool IsPointerLike(const TypeRef& t) {
  int k = KindOf(t);
  return k == TK_POINTER || k == TK_ARRAY || k == TK_FUNCTION;
}
inline bool IsWord(const TypeRef& t) {
  int k = KindOf(t);
  return (k >= TK_USHORT && k <= TK_INT) || k == TK_POINTER || k == TK_ENUM;
}
inline bool IsLong(const TypeRef& t) {
  int k = KindOf(t);
  return k == TK_ULONG || k == TK_LONG || (k == TK_POINTER && t->base && t->base->isFar);
}
inline bool IsRecord(const TypeRef& t) {
  int k = KindOf(t);
  return k == TK_STRUCT || k == TK_UNION;
}
inline bool IsStruct(const TypeRef& t) { return KindOf(t) == TK_STRUCT; }
// Whether an object or parameter may be declared with this type: void only
// as the immediate target of a pointer.
bool IsDeclarable(const TypeRef& t);

// A new type equal to the given one; the base chain is copied, the return
// type, parameter list and members are shared.
TypeRef Clone(const TypeRef& t);

// Sum of the parameter sizes from this node to the end: the argument block.
int ParamsSize(const ParamRef& node);
// True when this node or a later one is "...".
bool HasEllipsis(const ParamRef& node);

// Spelling of kinds 1-9; with plain false the signed kinds read "signed ...".
std::wstring BaseTypeName(bool plain, int kind);
// "const ", "far ", "volatile " joined in that order, or empty.
std::wstring QualifierText(const TypeRef& t);
// Display text of a type, with an optional declared name written into it.
std::wstring TypeText(std::wstring_view name, const TypeRef& t);
std::wstring TypeText(const TypeRef& t);

// Whether a value of type b may be used where type a is expected; warning is
// set to 0, 1 (different indirection levels) or 2 (integer used as pointer).
bool CompatibleTypes(const TypeRef& a, const TypeRef& b, int& warning);
bool SameType(const TypeRef& a, const TypeRef& b);
bool CastAllowed(const TypeRef& target, const TypeRef& source);

}  // namespace Keelo
