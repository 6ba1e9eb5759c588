// Types: display texts and the comparison rules, case by case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/object.h"
#include "compiler/type.h"

namespace Keelo {
namespace {

// Each call builds a new type object, so a test can qualify or resize one without changing
// another: the row that compares Const(Int()) with Int() depends on it. The flag passed to the
// factories is true for the signed kind.
TypeRef Int() { return MakeInt(true); }
TypeRef UInt() { return MakeInt(false); }
TypeRef Char() { return MakeChar(true); }
TypeRef Short() { return MakeShort(true); }
TypeRef Long() { return MakeLong(true); }
TypeRef Void() { return MakeVoid(); }
TypeRef Ptr(const TypeRef& base) { return MakePointer(base); }
TypeRef Ellipsis() { return MakeType(TK_ELLIPSIS); }

// The size in bytes is the only record of the length. With int at 2 bytes, Arr(Arr(Int(), 3), 2)
// gets 6 for the inner and 12 for the outer array, which reads back as [2][3]. The element needs
// its size before the call; a struct fresh from Rec has size 0, and an array of it would also get
// 0.
TypeRef Arr(const TypeRef& element, int count) {
  TypeRef a = MakeArray(element);
  a->size = count * element->size;
  return a;
}

// The list is built from the last parameter to the first, because each node is made with the node
// that follows it. An empty vector leaves an empty list, which is not the same as {Void()}, the
// list of one void that reads as (void).
TypeRef Fn(const TypeRef& ret, std::vector<TypeRef> params) {
  ParamRef list;
  for (auto it = params.rbegin(); it != params.rend(); ++it) list = MakeParamNode(*it, list);
  return MakeFunction(ret, list);
}

// The name carries the prefix "tag$", which the display text drops: "tag$point" reads as "struct
// point ". Two calls with one tag give two objects, so rows that expect them to match test
// comparison by name, not by identity.
TypeRef Rec(int kind, const std::wstring& tag) {
  TypeRef r = MakeRecord(kind);
  r->name = L"tag$" + tag;
  return r;
}

// The qualifier is set on the object that the reference names, and the same object is returned, so
// a type passed in by variable is changed for its other holders too.
TypeRef Const(TypeRef t) {
  t->isConst = true;
  return t;
}
// Apply this to a pointee before Ptr wraps it: the pointer's size is worked out when the pointee
// is set, 4 for a far one and 2 otherwise, and marking the pointee later would not update it.
TypeRef Far(TypeRef t) {
  t->isFar = true;
  return t;
}
TypeRef Volatile(TypeRef t) {
  t->isVolatile = true;
  return t;
}

struct TextCase {
  const char* what;
  TypeRef type;
  std::wstring name;
  std::wstring text;
};

TEST(TypeText, WritesTypesAsDeclarationsRead) {
  // This name is shorter than the four-character prefix that the text drops. Nothing of it may
  // remain, which leaves "struct ", an empty tag and the closing blank: two blanks in a row.
  TypeRef shortName = MakeRecord(TK_STRUCT);
  shortName->name = L"ab";
  // Qualifiers of a pointee stand in front of the whole text, those of the pointer itself after
  // its star: "far char *p" against "void * far p". A pointer to an array or function needs
  // parentheses around star and name, as in "int (*p)[10]", while an array of pointers has none. A
  // function's own name is put in parentheses as well, but without a name they disappear.
  const std::vector<TextCase> cases = {
      {"basic type", Int(), L"", L"int"},
      {"basic type with name", Int(), L"x", L"int x"},
      {"unsigned", MakeLong(false), L"", L"unsigned long"},
      {"blank", MakeBlank(), L"", L"<unknown>"},
      {"all qualifiers", Volatile(Far(Const(Int()))), L"v", L"const far volatile int v"},
      {"pointer", Ptr(Char()), L"p", L"char *p"},
      {"pointer without name", Ptr(Char()), L"", L"char *"},
      {"pointer to pointer", Ptr(Ptr(Char())), L"pp", L"char **pp"},
      {"pointer to array", Ptr(Arr(Int(), 10)), L"p", L"int (*p)[10]"},
      {"array of pointers", Arr(Ptr(Int()), 10), L"a", L"int *a[10]"},
      {"two-dimensional array", Arr(Arr(Int(), 3), 2), L"m", L"int m[2][3]"},
      {"array of unknown length", MakeArray(Char()), L"s", L"char s[]"},
      {"pointer to far char", Ptr(Far(Char())), L"p", L"far char *p"},
      {"const pointer", Const(Ptr(Char())), L"p", L"char * const p"},
      {"far pointer itself", Far(Ptr(Void())), L"p", L"void * far p"},
      {"function with name", Fn(Int(), {Char(), Int()}), L"f", L"int (f)(char, int)"},
      {"function without name", Fn(Int(), {Char(), Int()}), L"", L"int (char, int)"},
      {"function of void", Fn(Int(), {Void()}), L"main", L"int (main)(void)"},
      {"ellipsis in parameters", Fn(Int(), {Ptr(Char()), Ellipsis()}), L"printf",
       L"int (printf)(char *, ...)"},
      {"pointer to function", Ptr(Fn(Int(), {Int()})), L"pf", L"int (*pf)(int)"},
      {"ellipsis ignores name", Ellipsis(), L"x", L"..."},
      {"struct keeps trailing blank", Rec(TK_STRUCT, L"point"), L"", L"struct point "},
      {"struct with name", Rec(TK_STRUCT, L"point"), L"p", L"struct point p"},
      {"union", Rec(TK_UNION, L"u"), L"", L"union u "},
      {"const enum", Const(Rec(TK_ENUM, L"color")), L"c", L"const enum color c"},
      {"pointer to struct", Ptr(Rec(TK_STRUCT, L"s")), L"p", L"struct s *p"},
      {"record name shorter than its prefix", shortName, L"", L"struct  "},
  };
  for (const TextCase& c : cases) EXPECT_EQ(TypeText(c.name, c.type), c.text) << c.what;
}

TEST(TypeText, NamesAndQualifiers) {
  EXPECT_EQ(BaseTypeName(true, TK_CHAR), L"char");
  // With the flag false, "signed" is spelled out for the signed kinds; unsigned kinds and void
  // read the same as ever.
  EXPECT_EQ(BaseTypeName(false, TK_CHAR), L"signed char");
  EXPECT_EQ(BaseTypeName(false, TK_LONG), L"signed long");
  EXPECT_EQ(BaseTypeName(false, TK_USHORT), L"unsigned short");
  EXPECT_EQ(BaseTypeName(false, TK_VOID), L"void");
  // The words come in a fixed order, whatever order the flags were set in, and each ends in a
  // blank so that a type name can follow directly.
  EXPECT_EQ(QualifierText(Far(Volatile(Int()))), L"far volatile ");
  EXPECT_EQ(QualifierText(Int()), L"");
}

TEST(TypeFactories, SizesAndDefaults) {
  EXPECT_EQ(MakePointer()->size, 0);
  EXPECT_EQ(Ptr(Int())->size, 2);
  EXPECT_EQ(Ptr(Far(Int()))->size, 4);
  TypeRef p = MakePointer();
  // Setting the pointee works out the size again each time, upwards for a far pointee and back
  // down for a near one.
  SetPointee(p, Far(Char()));
  EXPECT_EQ(p->size, 4);
  SetPointee(p, Char());
  EXPECT_EQ(p->size, 2);
  EXPECT_EQ(MakeRecord(TK_ENUM)->size, 2);
  EXPECT_EQ(MakeRecord(TK_STRUCT)->size, 0);
  EXPECT_TRUE(MakeRecord(TK_UNION)->members);
  EXPECT_EQ(Fn(Int(), {Void()})->size, 2);
  // The bare factory fills in no size, even for TK_INT, and both indexes start at -1.
  TypeRef t = MakeType(TK_INT);
  EXPECT_EQ(t->nativeIndex, -1);
  EXPECT_EQ(t->builtinIndex, -1);
  EXPECT_EQ(t->size, 0);

  ParamRef list = Fn(Int(), {Char(), Long(), Ellipsis()})->params;
  // The char adds 1 byte and the long 4; the ellipsis adds none, and the char is not rounded up to
  // a word.
  EXPECT_EQ(ParamsSize(list), 5);
  EXPECT_TRUE(HasEllipsis(list));
  EXPECT_FALSE(HasEllipsis(Fn(Int(), {Char()})->params));
}

TEST(TypePredicates, ByKind) {
  // The rows below fill these fields by position, so a new field must go in at the same place in
  // every row.
  struct Row {
    TypeRef type;
    bool integer, pointer, isUnsigned, isSigned, pointerLike, word, isLong, record;
  };
  // The classes overlap. A pointer counts as unsigned though it is no integer, and a far pointer
  // is both a word and a long, so code that asks IsWord first does not rule out four bytes. Arrays
  // and functions are pointer-like without being pointers, an enum is a signed word, and a null
  // type answers false throughout.
  const std::vector<Row> rows = {
      {MakeChar(false), 1, 0, 1, 0, 0, 0, 0, 0},     {Char(), 1, 0, 0, 1, 0, 0, 0, 0},
      {MakeShort(false), 1, 0, 1, 0, 0, 1, 0, 0},    {Int(), 1, 0, 0, 1, 0, 1, 0, 0},
      {MakeLong(false), 1, 0, 1, 0, 0, 0, 1, 0},     {Long(), 1, 0, 0, 1, 0, 0, 1, 0},
      {Rec(TK_ENUM, L"e"), 1, 0, 0, 1, 0, 1, 0, 0},  {Ptr(Int()), 0, 1, 1, 0, 1, 1, 0, 0},
      {Ptr(Far(Int())), 0, 1, 1, 0, 1, 1, 1, 0},     {Arr(Int(), 2), 0, 0, 0, 0, 1, 0, 0, 0},
      {Fn(Int(), {Void()}), 0, 0, 0, 0, 1, 0, 0, 0}, {Rec(TK_STRUCT, L"s"), 0, 0, 0, 0, 0, 0, 0, 1},
      {Rec(TK_UNION, L"u"), 0, 0, 0, 0, 0, 0, 0, 1}, {Void(), 0, 0, 0, 0, 0, 0, 0, 0},
      {TypeRef(), 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    // The last row is a null type, so TypeText has to accept null as well.
    std::wstring t = TypeText(r.type);
    std::string what(t.begin(), t.end());
    EXPECT_EQ(IsInteger(r.type), r.integer) << what;
    EXPECT_EQ(IsPointer(r.type), r.pointer) << what;
    EXPECT_EQ(IsUnsigned(r.type), r.isUnsigned) << what;
    EXPECT_EQ(IsSigned(r.type), r.isSigned) << what;
    EXPECT_EQ(IsPointerLike(r.type), r.pointerLike) << what;
    EXPECT_EQ(IsWord(r.type), r.word) << what;
    EXPECT_EQ(IsLong(r.type), r.isLong) << what;
    EXPECT_EQ(IsRecord(r.type), r.record) << what;
  }
  EXPECT_TRUE(IsFunctionPointer(Ptr(Fn(Int(), {Void()}))));
  EXPECT_FALSE(IsFunctionPointer(Ptr(Int())));
  EXPECT_TRUE(IsStruct(Rec(TK_STRUCT, L"s")));
  EXPECT_FALSE(IsStruct(Rec(TK_UNION, L"s")));
}

TEST(TypeRules, Declarable) {
  EXPECT_FALSE(IsDeclarable(Void()));
  EXPECT_FALSE(IsDeclarable(MakeArray(Void())));
  // The check looks through the pointer and rejects the array of void behind it, although a plain
  // pointer to void passes.
  EXPECT_FALSE(IsDeclarable(Ptr(MakeArray(Void()))));
  EXPECT_TRUE(IsDeclarable(Ptr(Void())));
  EXPECT_TRUE(IsDeclarable(Ptr(Ptr(Void()))));
  EXPECT_TRUE(IsDeclarable(Arr(Int(), 4)));
  EXPECT_TRUE(IsDeclarable(Rec(TK_STRUCT, L"s")));
}

struct CompatibleCase {
  const char* what;
  TypeRef expected, found;
  bool compatible;
  int warning;
};

TEST(TypeRules, Compatibility) {
  TypeRef point = Rec(TK_STRUCT, L"point");
  TypeRef other = Rec(TK_STRUCT, L"other");
  // An integer expected where a pointer or array is found gives warning 1, as does a pointer mixed
  // with an array; a pointer expected where an integer is found gives 2. Pointees are compared in
  // turn and their warning is what comes out: int ** against int * goes one level down to int *
  // against int, hence 2.
  const std::vector<CompatibleCase> cases = {
      {"int from char pointer", Int(), Ptr(Char()), true, 1},
      {"int from array", Int(), Arr(Char(), 4), true, 1},
      {"char pointer from int", Ptr(Char()), Int(), true, 2},
      {"char pointer from void pointer", Ptr(Char()), Ptr(Void()), true, 0},
      {"void pointer from char pointer", Ptr(Void()), Ptr(Char()), true, 0},
      {"pointees of any integer kind", Ptr(Int()), Ptr(Char()), true, 0},
      {"pointee struct against int", Ptr(Int()), Ptr(point), false, 0},
      {"pointer from array", Ptr(Int()), Arr(Int(), 3), true, 1},
      {"array from pointer", Arr(Int(), 3), Ptr(Int()), true, 1},
      {"arrays of integer elements", Arr(Int(), 3), Arr(Char(), 3), true, 0},
      {"arrays of int and struct", Arr(Int(), 3), MakeArray(point), false, 0},
      {"arrays of any length", Arr(Int(), 3), Arr(Int(), 5), true, 0},
      {"function pointer from function", Ptr(Fn(Int(), {Int()})), Fn(Int(), {Int()}), true, 0},
      {"warning of the last comparison", Ptr(Ptr(Int())), Ptr(Int()), true, 2},
      {"same tag", point, Rec(TK_STRUCT, L"point"), true, 0},
      {"different tags", point, other, false, 0},
      {"struct against union of the tag", point, Rec(TK_UNION, L"point"), false, 0},
      {"integers of any kind", Char(), MakeLong(false), true, 0},
      {"enum and char", Rec(TK_ENUM, L"e"), Char(), true, 0},
      {"ellipsis and int", Ellipsis(), Int(), false, 0},
      {"int and ellipsis", Int(), Ellipsis(), false, 0},
      {"two ellipses", Ellipsis(), Ellipsis(), true, 0},
      {"blank", MakeBlank(), Int(), false, 0},
      {"null", TypeRef(), Int(), false, 0},
      {"longer found list", Fn(Int(), {Int()}), Fn(Int(), {Int(), Int()}), false, 0},
      {"shorter found list", Fn(Int(), {Int(), Int()}), Fn(Int(), {Int()}), false, 0},
      {"function from int", Fn(Int(), {Int()}), Int(), false, 0},
      {"pointer from struct", Ptr(Int()), point, false, 0},
  };
  for (const CompatibleCase& c : cases) {
    // No row expects -1, so a compatible pair whose warning is never written fails. For
    // incompatible pairs the warning is not compared, and the 0 in their rows has no meaning.
    int warning = -1;
    EXPECT_EQ(CompatibleTypes(c.expected, c.found, warning), c.compatible) << c.what;
    if (c.compatible) { EXPECT_EQ(warning, c.warning) << c.what; }
  }
}

// For SameType the two types are peers; for CastAllowed, a is the target and b the source.
struct PairCase {
  const char* what;
  TypeRef a, b;
  bool result;
};

TEST(TypeRules, Sameness) {
  // An enum equals signed int only, in either order. Const and far make a difference, volatile
  // does not, and void ignores const. Arrays differ by length, 20 bytes against 10. A blank type
  // is not even the same as another blank, so the relation is not reflexive.
  const std::vector<PairCase> cases = {
      {"enum and int", Rec(TK_ENUM, L"e"), Int(), true},
      {"int and enum", Int(), Rec(TK_ENUM, L"e"), true},
      {"enum and unsigned int", Rec(TK_ENUM, L"e"), UInt(), false},
      {"enum and short", Rec(TK_ENUM, L"e"), Short(), false},
      {"const int and int", Const(Int()), Int(), false},
      {"volatile int and int", Volatile(Int()), Int(), true},
      {"far int and int", Far(Int()), Int(), false},
      {"void and void", Void(), Const(Void()), true},
      {"short and int", Short(), Int(), false},
      {"pointers alike", Ptr(Int()), Ptr(Int()), true},
      {"pointers to different", Ptr(Int()), Ptr(UInt()), false},
      {"arrays alike", Arr(Int(), 10), Arr(Int(), 10), true},
      {"arrays of different length", Arr(Int(), 10), Arr(Int(), 5), false},
      {"functions alike", Fn(Int(), {Char(), Ellipsis()}), Fn(Int(), {Char(), Ellipsis()}), true},
      {"longer second list", Fn(Int(), {Int()}), Fn(Int(), {Int(), Int()}), false},
      {"shorter second list", Fn(Int(), {Int(), Int()}), Fn(Int(), {Int()}), false},
      {"different return", Fn(Char(), {Int()}), Fn(Int(), {Int()}), false},
      {"ellipsis and int", Ellipsis(), Int(), false},
      {"same tag", Rec(TK_STRUCT, L"s"), Rec(TK_STRUCT, L"s"), true},
      {"different tag", Rec(TK_STRUCT, L"s"), Rec(TK_STRUCT, L"t"), false},
      {"blank", MakeBlank(), MakeBlank(), false},
  };
  for (const PairCase& c : cases) EXPECT_EQ(SameType(c.a, c.b), c.result) << c.what;
}

TEST(TypeRules, Casts) {
  const std::vector<PairCase> cases = {
      // target, source
      {"int to char pointer", Ptr(Char()), Int(), true},
      {"pointer to int", Int(), Ptr(Char()), true},
      {"array to long", Long(), Arr(Char(), 4), true},
      {"long to char", Char(), Long(), true},
      {"pointer to pointer", Ptr(Int()), Ptr(Char()), true},
      {"pointer to array", Arr(Int(), 2), Ptr(Int()), true},
      {"int to array", Arr(Int(), 2), Int(), false},
      {"to void", Void(), Int(), false},
      {"from void", Int(), Void(), false},
      {"to struct", Rec(TK_STRUCT, L"s"), Rec(TK_STRUCT, L"s"), false},
      {"int to union", Rec(TK_UNION, L"u"), Int(), false},
      {"to function", Fn(Int(), {Int()}), Ptr(Fn(Int(), {Int()})), false},
      {"struct to int", Int(), Rec(TK_STRUCT, L"s"), false},
      {"struct to pointer", Ptr(Int()), Rec(TK_STRUCT, L"s"), false},
      {"blank", MakeBlank(), Int(), false},
  };
  // Copying a row copies only its references, so the sizes set below reach the types held by the
  // table. Each record here is built for its own row, so no other case is affected.
  for (PairCase c : cases) {
    // A struct needs a size to get past the size rule and meet its own rule.
    if (c.a && IsRecord(c.a)) c.a->size = 4;
    if (c.b && IsRecord(c.b)) c.b->size = 4;
    EXPECT_EQ(CastAllowed(c.a, c.b), c.result) << c.what;
  }
}

TEST(TypeClone, CopiesTheChainAndSharesTheRest) {
  TypeRef original = Ptr(Ptr(Char()));
  TypeRef copy = Clone(original);
  // Every link of the base chain must be a new object, or the changes to the copy below would show
  // in the original's text.
  EXPECT_NE(copy, original);
  EXPECT_NE(copy->base, original->base);
  EXPECT_NE(copy->base->base, original->base->base);
  copy->isConst = true;
  copy->base->base = Int();
  EXPECT_EQ(TypeText(original), L"char **");
  EXPECT_EQ(TypeText(copy), L"int ** const ");

  TypeRef record = Rec(TK_STRUCT, L"s");
  record->size = 3;
  TypeRef recordCopy = Clone(record);
  // The member list is shared, not copied: a member added through one record would appear in the
  // other.
  EXPECT_EQ(recordCopy->members, record->members);
  EXPECT_EQ(recordCopy->size, 3);
  EXPECT_EQ(recordCopy->name, L"tag$s");

  TypeRef fn = Fn(Int(), {Char()});
  fn->nativeIndex = 7;
  TypeRef fnCopy = Clone(fn);
  // Parameters and return type are shared too; only the function's own node is new, and it keeps
  // its index.
  EXPECT_EQ(fnCopy->params, fn->params);
  EXPECT_EQ(fnCopy->returnType, fn->returnType);
  EXPECT_EQ(fnCopy->nativeIndex, 7);
}

}  // namespace
}  // namespace Keelo
