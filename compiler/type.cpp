/*
 * Builds the type records of the compiled language, copies them, compares them and spells them for
 * display. The factories fix a kind and, where it is known, a size in bytes; the comparisons and
 * the text of arrays rely on both. Derived types hang together through base, returnType and the
 * parameter list, so copying, comparing and spelling recurse along those links until they reach a
 * null or a plain kind. No state is kept between calls.
 */
#include "compiler/type.h"

#include "compiler/object.h"

namespace Keelo {

Type::Type() = default;
Type::Type(int kind) : kind(kind) {}
Type::Type(const Type&) = default;
Type::~Type() = default;

// ---- factories ----

TypeRef MakeType(int kind) { return MakeRef<Type>(kind); }

TypeRef MakeBlank() { return MakeType(TK_BLANK); }

TypeRef MakeVoid() { return MakeType(TK_VOID); }

static TypeRef MakeSized(int kind, int size) {
  TypeRef t = MakeType(kind);
  t->size = size;
  return t;
}

TypeRef MakeChar(bool isSigned) { return MakeSized(isSigned ? TK_CHAR : TK_UCHAR, 1); }
TypeRef MakeShort(bool isSigned) { return MakeSized(isSigned ? TK_SHORT : TK_USHORT, 2); }
TypeRef MakeInt(bool isSigned) { return MakeSized(isSigned ? TK_INT : TK_UINT, 2); }
TypeRef MakeLong(bool isSigned) { return MakeSized(isSigned ? TK_LONG : TK_ULONG, 4); }

// Without a base the pointer keeps size 0 until SetPointee gives it a target, and until then
// CastAllowed refuses it.
TypeRef MakePointer(const TypeRef& base) {
  TypeRef t = MakeType(TK_POINTER);
  if (base) SetPointee(t, base);
  return t;
}

// A pointer to a far type is a 4-byte far pointer, any other a near one.
void SetPointee(const TypeRef& pointer, const TypeRef& base) {
  // The size is worked out once, from the base as it is now. Setting isFar on the base later
  // leaves the pointer at 2 bytes, while IsLong reads the base afresh, so qualify the base first.
  pointer->base = base;
  pointer->size = (base && base->isFar) ? 4 : 2;
}

// The size stays 0, since no length is given here. It counts the bytes of the whole array, not its
// elements: TypeText divides it by the element size.
TypeRef MakeArray(const TypeRef& element) {
  TypeRef t = MakeType(TK_ARRAY);
  t->base = element;
  return t;
}

TypeRef MakeRecord(int kind) {
  TypeRef t = MakeType(kind);
  t->members = MakeRef<MemberList>();
  // An enumeration takes 2 bytes like an int, which SameType needs to accept one for the other. A
  // structure or union starts at 0, as it has no members yet.
  if (kind == TK_ENUM) t->size = 2;
  return t;
}

TypeRef MakeFunction(const TypeRef& returnType, const ParamRef& params) {
  TypeRef t = MakeSized(TK_FUNCTION, 2);
  t->returnType = returnType;
  t->params = params;
  return t;
}

ParamRef MakeParam(const TypeRef& type) { return MakeRef<ParamNode>(type, ParamRef()); }

ParamRef MakeParamNode(const TypeRef& type, const ParamRef& next) {
  return MakeRef<ParamNode>(type, next);
}

// ---- predicates ----

bool IsDeclarable(const TypeRef& t) {
  switch (KindOf(t)) {
    case -1:
    case TK_VOID: return false;
    case TK_ARRAY: return IsDeclarable(t->base);
    // Void passes only directly behind the pointer; a pointer to an array of void fails, because
    // the array case asks about its element. A pointer with no base fails too, since the recursion
    // meets the null type.
    case TK_POINTER: return KindOf(t->base) == TK_VOID || IsDeclarable(t->base);
    default: return true;
  }
}

// ---- copies and parameter lists ----

TypeRef Clone(const TypeRef& t) {
  if (!t) return TypeRef();
  // Copying the record shares all its handles; then base alone is replaced by a copy of its own.
  // Qualifiers changed along the clone's base chain leave the original as it was, whereas a change
  // to the member list or a parameter node shows in both.
  TypeRef copy = MakeRef<Type>(*t);
  copy->base = Clone(t->base);
  return copy;
}

// The walks below hold no pointer of their own: the caller's first node
// keeps the whole list alive.
int ParamsSize(const ParamRef& node) {
  // Sizes add up as recorded, with no rounding to words: a char and a long give 1 + 4 = 5.
  int size = 0;
  for (const ParamNode* p = node.get(); p; p = p->next.get())
    if (p->type) size += p->type->size;
  return size;
}

bool HasEllipsis(const ParamRef& node) {
  for (const ParamNode* p = node.get(); p; p = p->next.get())
    if (KindOf(p->type) == TK_ELLIPSIS) return true;
  return false;
}

// ---- display text ----

std::wstring BaseTypeName(bool plain, int kind) {
  switch (kind) {
    case TK_VOID: return L"void";
    case TK_UCHAR: return L"unsigned char";
    case TK_CHAR: return plain ? L"char" : L"signed char";
    case TK_USHORT: return L"unsigned short";
    case TK_SHORT: return plain ? L"short" : L"signed short";
    case TK_UINT: return L"unsigned int";
    case TK_INT: return plain ? L"int" : L"signed int";
    case TK_ULONG: return L"unsigned long";
    case TK_LONG: return plain ? L"long" : L"signed long";
    default: return L"<unknown>";
  }
}

std::wstring QualifierText(const TypeRef& t) {
  std::wstring q;
  if (!t) return q;
  if (t->isConst) q += L"const ";
  if (t->isFar) q += L"far ";
  if (t->isVolatile) q += L"volatile ";
  return q;
}

static std::wstring ParamListText(const ParamRef& params) {
  std::wstring text = L"(";
  for (const ParamNode* p = params.get(); p; p = p->next.get()) {
    if (p != params.get()) text += L", ";
    text += TypeText(p->type);
  }
  return text + L")";
}

// The tag of a record type without its "tag$" prefix; a name too short to
// hold the prefix gives no tag.
static std::wstring TagOf(const Type& t) {
  return t.name.size() >= 4 ? t.name.substr(4) : std::wstring();
}

// Works from the inside out: a pointer, array or function adds its mark to the text so far and
// passes the result on as the name for the next type, until a basic or record type puts its word
// in front. An array a of three int pointers grows from "a[3]" to "*a[3]" to "int *a[3]".
std::wstring TypeText(std::wstring_view name, const TypeRef& t) {
  std::wstring n(name);
  std::wstring q = QualifierText(t);
  int kind = KindOf(t);
  switch (kind) {
    case TK_ELLIPSIS: return L"...";
    case TK_STRUCT:
    case TK_UNION:
    case TK_ENUM: {
      const wchar_t* word = kind == TK_STRUCT  ? L"struct "
                            : kind == TK_UNION ? L"union "
                                               : L"enum ";
      return q + word + TagOf(*t) + L" " + n;
    }
    case TK_POINTER: {
      std::wstring r = L"*";
      // The pointer's own qualifiers stand to the right of the star, as in "int * const p"; on the
      // left they would describe the target.
      if (t->isConst || t->isFar || t->isVolatile) r += L" ";
      r += q + n;
      // Brackets bind tighter than the star, so a pointer to an array needs parentheses: "int
      // (*p)[5]". A function base needs none here, as its own case wraps the name.
      if (KindOf(t->base) == TK_ARRAY) r = L"(" + r + L")";
      return TypeText(r, t->base);
    }
    case TK_ARRAY: {
      std::wstring r = n.empty() ? q : n;
      r += L"[";
      int elementSize = t->base ? t->base->size : 0;
      // Both sizes must be positive, which also rules out a division by zero. 12 bytes of 4-byte
      // elements print "[3]"; a size of 0 prints "[]".
      if (t->size > 0 && elementSize > 0) r += std::to_wstring(t->size / elementSize);
      r += L"]";
      return TypeText(r, t->base);
    }
    case TK_FUNCTION: {
      std::wstring r = n.empty() ? std::wstring() : L"(" + n + L")";
      r += ParamListText(t->params);
      return TypeText(r, t->returnType);
    }
    default: {
      // A null type (-1) and a blank one (0) end up here as well and print as "<unknown>".
      std::wstring text =
          q + (kind >= TK_VOID && kind <= TK_LONG ? BaseTypeName(true, kind) : L"<unknown>");
      if (!n.empty()) text += L" " + n;
      return text;
    }
  }
}

std::wstring TypeText(const TypeRef& t) { return TypeText(std::wstring_view(), t); }

// ---- comparisons ----

// Walks two parameter lists in step; false when an entry differs or one list
// is longer.
template <class SameEntry>
static bool ParamListsMatch(const ParamRef& first, const ParamRef& second, SameEntry same) {
  const ParamNode* a = first.get();
  const ParamNode* b = second.get();
  for (; a && b; a = a->next.get(), b = b->next.get())
    if (!same(a->type, b->type)) return false;
  return !a && !b;
}

// The two sides are not interchangeable: an int a with a pointer b sets warning 1, a pointer a
// with an int b sets 2. Qualifiers are not looked at.
bool CompatibleTypes(const TypeRef& a, const TypeRef& b, int& warning) {
  warning = 0;
  if (!a || !b || a->size < 0 || b->size < 0 || a->kind == TK_BLANK || b->kind == TK_BLANK)
    return false;
  if (a->kind == TK_FUNCTION) {
    if (b->kind != TK_FUNCTION || !CompatibleTypes(a->returnType, b->returnType, warning))
      return false;
    return ParamListsMatch(a->params, b->params, [&warning](const TypeRef& x, const TypeRef& y) {
      return CompatibleTypes(x, y, warning);
    });
  }
  // Records match by kind and tag name alone. Not walking the members also keeps a structure that
  // points to itself from recursing forever.
  if (IsRecord(a)) return b->kind == a->kind && a->name == b->name;
  if (a->kind == TK_ELLIPSIS || b->kind == TK_ELLIPSIS)
    return a->kind == TK_ELLIPSIS && b->kind == TK_ELLIPSIS;
  if (IsInteger(a) && (b->kind == TK_POINTER || b->kind == TK_ARRAY)) {
    warning = 1;
    return true;
  }
  if (a->kind == TK_POINTER && IsInteger(b)) {
    warning = 2;
    return true;
  }
  if (a->kind == TK_POINTER) {
    // A function given for a pointer is matched against the pointed-to type, so it fits a pointer
    // to a compatible function.
    if (b->kind == TK_FUNCTION) return CompatibleTypes(a->base, b, warning);
    if (KindOf(a->base) == TK_VOID && b->kind == TK_POINTER) return true;
    if (b->kind == TK_POINTER && KindOf(b->base) == TK_VOID) return true;
    if (b->kind == TK_POINTER) return CompatibleTypes(a->base, b->base, warning);
    if (b->kind == TK_ARRAY) {
      warning = 1;
      return true;
    }
    return false;
  }
  if (a->kind == TK_ARRAY) {
    if (b->kind == TK_ARRAY) return CompatibleTypes(a->base, b->base, warning);
    if (b->kind == TK_POINTER) {
      warning = 1;
      return true;
    }
    return false;
  }
  return a->kind == b->kind || (IsInteger(a) && IsInteger(b));
}

// Stricter than CompatibleTypes: size, const and far must agree too, except between void types.
// Volatile is not compared.
bool SameType(const TypeRef& a, const TypeRef& b) {
  // One integer record, as the shared basic types give, is itself.
  if (a == b && IsInteger(a)) return true;
  if (!a || !b || a->kind == TK_BLANK || b->kind == TK_BLANK) return false;
  auto sameLayout = [&] {
    return a->size == b->size && a->isConst == b->isConst && a->isFar == b->isFar;
  };
  // Two integer kinds other than enumerations: the kind and the layout decide.
  auto plainInteger = [](int k) { return k >= TK_UCHAR && k <= TK_LONG; };
  if (plainInteger(a->kind) && plainInteger(b->kind)) return a->kind == b->kind && sameLayout();
  if (a->kind == TK_VOID && b->kind == TK_VOID) return true;
  // For arrays this compares the lengths as well: int[3] has 6 bytes and int[4] has 8, so they
  // differ.
  if (!sameLayout()) return false;
  if ((a->kind == TK_ENUM && b->kind == TK_INT) || (a->kind == TK_INT && b->kind == TK_ENUM))
    return true;
  if (a->kind == TK_ELLIPSIS || b->kind == TK_ELLIPSIS)
    return a->kind == TK_ELLIPSIS && b->kind == TK_ELLIPSIS;
  if (a->kind == TK_FUNCTION) {
    return b->kind == TK_FUNCTION && SameType(a->returnType, b->returnType) &&
           ParamListsMatch(a->params, b->params, SameType);
  }
  if (IsRecord(a)) return b->kind == a->kind && a->name == b->name;
  if (a->kind == TK_POINTER || a->kind == TK_ARRAY)
    return b->kind == a->kind && SameType(a->base, b->base);
  return a->kind == b->kind;
}

bool CastAllowed(const TypeRef& target, const TypeRef& source) {
  // Zero sizes are refused here, not just negative ones, so an array whose size is still 0 cannot
  // take part.
  if (!target || !source || target->size <= 0 || source->size <= 0 || target->kind == TK_BLANK ||
      source->kind == TK_BLANK)
    return false;
  if (target->kind == TK_FUNCTION) return false;
  if (IsInteger(target) && (source->kind == TK_POINTER || source->kind == TK_ARRAY)) return true;
  if (IsRecord(target)) return false;
  if (target->kind == TK_POINTER)
    return source->kind == TK_POINTER || source->kind == TK_ARRAY || IsInteger(source);
  if (target->kind == TK_ARRAY) return source->kind == TK_ARRAY || source->kind == TK_POINTER;
  // Function, record, pointer and array targets are decided above, so a record or function source
  // always fails here.
  return target->kind == source->kind || (IsInteger(target) && IsInteger(source));
}

}  // namespace Keelo
