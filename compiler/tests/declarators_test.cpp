// Type specifiers, declarators, structures, unions and enumerations: the
// types and layouts that declarations build, and their diagnostics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/tests/put_program.h"
#include "compiler/tests/source_fixture.h"
#include "compiler/vmisa/opcodes.h"

namespace Keelo {
namespace {

// Compiles short declarations and checks what they leave behind: the published types with their
// text, sizes and member offsets, the bytes of the initialisation code, or the diagnostics of a
// refused source. Compile fills the fixture's parser and diagnostics, so it has to run before
// TypeOf, TextOf or InitCode are asked about the result. The last test runs a whole program to
// check the same layouts at run time. Narrow cuts each wide character to a char, which suits the
// ASCII names and type texts used here.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

class DeclaratorTest : public SourceTest {
 protected:
  // A missing name is recorded as a failure and gives an empty reference. EXPECT is used because
  // ASSERT cannot leave a function that returns a value. Callers that go on to read the type need
  // the name to be published.
  TypeRef TypeOf(const std::wstring& name) {
    ObjectRef o = Public(name);
    EXPECT_TRUE(o) << Narrow(name) << " not published";
    return o ? o->type : TypeRef();
  }
  std::string TextOf(const std::wstring& name) { return Narrow(TypeText(name, TypeOf(name))); }
};

// Each declaration, its type as the diagnostics write it, and its size.
struct TypeCase {
  const char* source;
  const wchar_t* name;
  // The text is in one normal form whatever order the source used: both "long int x" and "int long
  // x" come back as "long x".
  const char* text;
  int size;
};

TEST_F(DeclaratorTest, DeclaratorsBuildTheirTypes) {
  // Near pointers take 2 bytes and pointers to far objects 4, so three far char pointers make 12
  // and three function pointers 6. An array of a typedef'd array puts the new dimension first: A
  // a[2] with A as int[3] is int a[2][3]. A const before a pointer typedef makes the pointer
  // const, not the char it points at.
  const TypeCase cases[] = {
      {"unsigned short int x;", L"x", "unsigned short x", 2},
      {"int short x;", L"x", "short x", 2},
      {"unsigned x;", L"x", "unsigned int x", 2},
      {"signed x;", L"x", "int x", 2},
      {"unsigned char x;", L"x", "unsigned char x", 1},
      {"long int x;", L"x", "long x", 4},
      {"int long x;", L"x", "long x", 4},
      {"const x;", L"x", "const int x", 2},
      {"int const * const x;", L"x", "const int * const x", 2},
      {"far char *x;", L"x", "far char *x", 4},
      {"char far *x[3];", L"x", "far char *x[3]", 12},
      {"int a[2][3];", L"a", "int a[2][3]", 12},
      {"int (*fp[3])(char);", L"fp", "int (*fp[3])(char)", 6},
      {"int (*p)[4];", L"p", "int (*p)[4]", 2},
      {"int (* const p)[4];", L"p", "int (* const p)[4]", 2},
      {"far long (*fa[2])[3];", L"fa", "far long (*fa[2])[3]", 8},
      {"char (*(*x)[3])(int, ...);", L"x", "char (*(*x)[3])(int, ...)", 2},
      {"typedef int A[3]; A a[2];", L"a", "int a[2][3]", 12},
      {"typedef char *P; const P q;", L"q", "char * const q", 2},
      {"int ((x));", L"x", "int x", 2},
      {"int (x)[3];", L"x", "int x[3]", 6},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.source);
    // The rows reuse the same few names with different types, so each starts with a new parser
    // that knows none of the earlier ones.
    parser = std::make_unique<Parser>();
    parser->InitState(false);
    ASSERT_TRUE(Compile(c.source)) << diagnostics;
    EXPECT_EQ(TextOf(c.name), c.text);
    EXPECT_EQ(TypeOf(c.name)->size, c.size);
  }
}

TEST_F(DeclaratorTest, ArraysOfPointersInParenthesesTakeThePointerWidth) {
  // In fp the [3] is read before the (char) behind the parenthesis, so the array's size depends on
  // a declarator that is not finished yet. The element is a 2-byte pointer whatever follows, and a
  // 4-byte one for the five far pointers in fc.
  ASSERT_TRUE(Compile("int (*fp[3])(char); far char (*fc[5]); int (*(*pa)[2])[7];")) << diagnostics;
  TypeRef fp = TypeOf(L"fp");
  EXPECT_EQ(fp->base->size, 2);
  EXPECT_EQ(fp->base->base->kind, TK_FUNCTION);
  EXPECT_EQ(TypeOf(L"fc")->size, 20);
  // pa points at an array of 2 pointers (4 bytes), each to an array of 7 ints.
  TypeRef pa = TypeOf(L"pa");
  EXPECT_EQ(pa->base->size, 4);
  EXPECT_EQ(pa->base->base->base->size, 14);
}

TEST_F(DeclaratorTest, StructuresLieUnpaddedInDeclarationOrder) {
  ASSERT_TRUE(
      Compile("struct In { char a; long b; };\n"
              "struct Out { int x; struct In in; char tail; } o;\n"
              "struct In arr[3];\n"
              "struct { char c; int i; long l; } s;\n"
              "union { char c; long l; struct In in; } u;\n"
              "struct { int f : 3; char g; long h : 32; } bits;\n"
              "struct { int a, *b, c; } m;\n"
              "struct { int; char c; struct Inner { int z; }; enum E { X, Y }; long d; } skip;\n"
              "struct Inner after; enum E e = Y;\n"))
      << diagnostics;
  TypeRef out = TypeOf(L"o");
  // x takes bytes 0 and 1, the 5-byte In starts at 2 and tail follows at 7. With no padding, three
  // In records take 15 bytes.
  EXPECT_EQ(out->size, 8);
  EXPECT_EQ(MemberOffset(out, L"x"), 0);
  EXPECT_EQ(MemberOffset(out, L"in"), 2);
  EXPECT_EQ(MemberOffset(out, L"tail"), 7);
  EXPECT_EQ(MemberOffset((*out->members)[1]->type, L"b"), 1);
  EXPECT_EQ(TypeOf(L"arr")->size, 15);

  TypeRef s = TypeOf(L"s");
  EXPECT_EQ(s->size, 7);
  EXPECT_EQ(MemberOffset(s, L"c"), 0);
  EXPECT_EQ(MemberOffset(s, L"i"), 1);
  EXPECT_EQ(MemberOffset(s, L"l"), 3);

  // A union is as large as its largest member, here the 5-byte In. Bit-field widths do not pack
  // anything: int, char and long keep their full 2, 1 and 4 bytes, which puts h at 3.
  EXPECT_EQ(TypeOf(L"u")->size, 5);
  EXPECT_EQ(TypeOf(L"bits")->size, 7);
  EXPECT_EQ(MemberOffset(TypeOf(L"bits"), L"h"), 3);

  TypeRef m = TypeOf(L"m");
  EXPECT_EQ(m->size, 6);
  // The star belongs to b alone, so c, which comes after it in the same list, is a plain int
  // again.
  EXPECT_EQ(Narrow(TypeText((*m->members)[2]->type)), "int");

  // Declarations without a declarator declare no member and take no room;
  // the nested tag and constants are visible after the structure.
  TypeRef skip = TypeOf(L"skip");
  EXPECT_EQ(skip->size, 5);
  EXPECT_EQ(skip->members->size(), 2u);
  EXPECT_EQ(MemberOffset(skip, L"d"), 1);
  EXPECT_EQ(TypeOf(L"after")->size, 2);
  std::vector<uint8_t> init = InitCode();
  ASSERT_GE(init.size(), 7u);
  // The last initialiser is e = Y, which stores 1. Its address 55 is the sum of the objects before
  // it: 8 for o, 15 for arr, 7 for s, 5 for u, 7 for bits, 6 for m, 5 for skip and 2 for after. A
  // change in any of those layouts shows up here too.
  EXPECT_EQ(std::vector<uint8_t>(init.end() - 7, init.end()),
            (std::vector<uint8_t>{vm::GADDR, 55, 0, vm::CONST, 1, 0, vm::STOR}));
}

TEST_F(DeclaratorTest, EnumeratorsCountOnFromTheLastValue) {
  ASSERT_TRUE(
      Compile("enum Colour { A, B = 5, C, D = -2, E, };\n"
              "int v[] = { A, B, C, D, E };"))
      << diagnostics;
  std::vector<uint8_t> init = InitCode();
  // The first six bytes come before the data. The words that follow are low byte first: A is 0, B
  // is 5, C counts on to 6, D is -2 (FE FF) and E counts on to -1 (FF FF).
  std::vector<uint8_t> data(init.begin() + 6, init.end());
  EXPECT_EQ(data, (std::vector<uint8_t>{0, 0, 5, 0, 6, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
}

// A tag declared before its body: every use, qualified or not, follows the
// completed type, and qualifiers stay with the declaration that gave them.
TEST_F(DeclaratorTest, UsesOfAnIncompleteTagSeeTheLaterBody) {
  ASSERT_TRUE(
      Compile("struct N;\n"
              "struct N *p;\n"
              "const struct N *cp;\n"
              "typedef struct N NT;\n"
              "volatile NT *vp;\n"
              "struct N { int a; long b; };\n"
              "struct N plain;\n"
              "int s1 = sizeof(*p), s2 = sizeof(*cp), s3 = sizeof(struct N);\n"))
      << diagnostics;
  // The pointers were declared while N had no size. They must now see 2 bytes for a and 4 for b.
  EXPECT_EQ(TypeOf(L"p")->base->size, 6);
  EXPECT_EQ(TypeOf(L"cp")->base->size, 6);
  EXPECT_EQ(TypeOf(L"vp")->base->size, 6);
  EXPECT_EQ(TypeOf(L"cp")->base->members->size(), 2u);
  EXPECT_TRUE(TypeOf(L"cp")->base->isConst);
  EXPECT_TRUE(TypeOf(L"vp")->base->isVolatile);
  EXPECT_FALSE(TypeOf(L"p")->base->isConst);
  EXPECT_FALSE(TypeOf(L"plain")->isConst);
  EXPECT_FALSE(TypeOf(L"plain")->isVolatile);
  EXPECT_EQ(TypeOf(L"plain")->size, 6);
  // s1, s2 and s3 are initialised with 6 each.
  std::vector<uint8_t> init = InitCode();
  // Three initialisations of 7 bytes each end the code. The three near pointers take 6 bytes and
  // plain another 6, so s1, s2 and s3 lie at 12, 14 and 16.
  std::vector<uint8_t> tail(init.end() - 21, init.end());
  EXPECT_EQ(tail, (std::vector<uint8_t>{vm::GADDR, 12, 0, vm::CONST, 6, 0, vm::STOR,  //
                                        vm::GADDR, 14, 0, vm::CONST, 6, 0, vm::STOR,  //
                                        vm::GADDR, 16, 0, vm::CONST, 6, 0, vm::STOR}));
}

TEST_F(DeclaratorTest, QualifiedTagUsesLeaveTheTagUnqualified) {
  ASSERT_TRUE(
      Compile("struct S { int a; };\n"
              "const struct S c;\n"
              "far struct S *fp;\n"
              "struct S plain;\n"
              "struct S *np;\n"))
      << diagnostics;
  // The const and far uses come before plain and np in the source. If they had marked the tag's
  // own type, plain would be const or far, and np would take 4 bytes instead of 2.
  EXPECT_TRUE(TypeOf(L"c")->isConst);
  EXPECT_EQ(TypeOf(L"fp")->size, 4);
  EXPECT_FALSE(TypeOf(L"plain")->isConst);
  EXPECT_FALSE(TypeOf(L"plain")->isFar);
  EXPECT_EQ(TypeOf(L"np")->size, 2);
}

// One record of each basic type serves every declaration that names it; a
// qualified use works on a copy, so later uses and expressions stay plain.
TEST_F(DeclaratorTest, QualifiedBasicTypesLeaveLaterUsesUnqualified) {
  ASSERT_TRUE(
      Compile("const int c;\n"
              "int i;\n"
              "far long *fp;\n"
              "long l;\n"
              "volatile unsigned char v;\n"
              "unsigned char b;\n"
              "typedef int T;\n"
              "const T ct;\n"
              "T t;\n"
              "int n = sizeof(int) + 1;\n"))
      << diagnostics;
  EXPECT_EQ(TextOf(L"c"), "const int c");
  EXPECT_EQ(TextOf(L"i"), "int i");
  EXPECT_EQ(TextOf(L"fp"), "far long *fp");
  EXPECT_EQ(TextOf(L"l"), "long l");
  EXPECT_EQ(TextOf(L"v"), "volatile unsigned char v");
  EXPECT_EQ(TextOf(L"b"), "unsigned char b");
  // The same rule holds for a typedef: const on ct must not reach T, which t uses right
  // afterwards.
  EXPECT_EQ(TextOf(L"ct"), "const int ct");
  EXPECT_EQ(TextOf(L"t"), "int t");
  EXPECT_EQ(TextOf(L"n"), "int n");
  EXPECT_EQ(TypeOf(L"fp")->size, 4);
  EXPECT_EQ(TypeOf(L"l")->size, 4);
}

TEST_F(DeclaratorTest, FunctionDeclaratorsOutsideFunctionDeclarationsCloseTheirScope) {
  ASSERT_TRUE(
      Compile("typedef int F(int n);\n"
              "F *fp;\n"
              "int x;\n"))
      << diagnostics;
  // The typedef opens a scope for its parameter n. If that scope stayed open, the depth would not
  // return to -1 and x would be declared inside it instead of being published.
  EXPECT_EQ(parser->environment->depth, -1);
  EXPECT_TRUE(Public(L"x"));
  EXPECT_EQ(TextOf(L"fp"), "int (*fp)(int)");

  EXPECT_FALSE(Compile("int a, f(int);"));
  // Column 13 is the closing parenthesis of f(int), where the function declarator is complete. The
  // next two sources reach the same error through a typedef'd function type and through a
  // structure member.
  EXPECT_EQ(diagnostics, Line(1, 13, "error E011 -- illegal nested function declaration"));
  EXPECT_FALSE(Compile("typedef int G(int); G g;"));
  EXPECT_NE(diagnostics.find("error E011"), std::string::npos) << diagnostics;
  EXPECT_FALSE(Compile("struct { int m(char); } s;"));
  EXPECT_NE(diagnostics.find("error E011"), std::string::npos) << diagnostics;
}

TEST_F(DeclaratorTest, ParameterListsGiveOffsetsInDeclarationOrder) {
  ASSERT_TRUE(
      Compile("int f(int a, char b, long c, char s[10], int m[][3], ...);\n"
              "int g(void); int h();\n"))
      << diagnostics;
  ObjectRef f = Public(L"f");
  ASSERT_TRUE(f);
  // Array parameters become pointers, and just the outermost dimension is lost: char s[10] turns
  // into char *, and int m[][3] into int (*)[3].
  EXPECT_EQ(Narrow(TypeText(f->type)), "int (int, char, long, char *, int (*)[3], ...)");
  EXPECT_EQ(Narrow(TypeText(Public(L"g")->type)), "int (void)");
  // An empty parameter list means the same as (void), not an unspecified list.
  EXPECT_TRUE(SameType(Public(L"g")->type, Public(L"h")->type));
}

// Objects, frames and the global data must fit the 16-bit data space.
TEST_F(DeclaratorTest, SizesBeyondTheDataSpaceAreErrors) {
  // The sizes are reported in full, so the arithmetic must not wrap at 16 bits: 70000 would
  // otherwise look like an acceptable 4464. Limits apply to sums as well, for globals, for members
  // and for a frame, where the inner block's 30000 bytes add to the outer 40000. The array behind
  // a pointer is checked too, although p itself is 2 bytes. The messages stand at the closing
  // bracket, except for the frame, whose message stands at the inner block's closing brace.
  struct Case {
    const char* source;
    int line, column;
    const char* size;
  } cases[] = {
      {"char big[70000];", 1, 15, "70000"},
      {"char a[300][300];", 1, 16, "90000"},
      {"char a[40000];\nchar b[40000];", 2, 13, "80000"},
      {"struct { char a[40000]; char b[40000]; } s;", 1, 37, "80000"},
      {"long (*p)[20000];", 1, 16, "80000"},
      {"void f(void) { char a[40000]; { char b[30000]; } }", 1, 48, "70000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_FALSE(Compile(c.source));
    EXPECT_EQ(diagnostics,
              Line(c.line, c.column,
                   std::string("error E027 -- illegal size in declaration: '") + c.size + "'"));
  }
  // The largest size that the 16-bit space still takes here.
  EXPECT_TRUE(Compile("char most[65535];")) << diagnostics;
}

TEST_F(DeclaratorTest, DeclarationErrorsNameTheirCause) {
  // Some messages follow from how a case is read. A structure whose one member is char a[] has
  // size 0 and so counts as empty. A pointer member takes no bit width, so the colon in char *p :
  // 2 stands where a ';' is expected. The width 17 is more than the 16 bits of an int. Tags are
  // kept under names beginning with tag$, and such a name appears in the message for an unknown
  // struct.
  const DiagnosticCase cases[] = {
      {"const const int a;", "error E064 -- duplicate type qualifier: 'const'"},
      {"int x; x y;", "error E062 -- type not defined: 'x'"},
      {"struct;", "error E054 -- tag or members definition expected"},
      {"struct S { int x; }; struct S { int x; } t;",
       "error E057 -- type already defined: 'struct S '"},
      {"struct S { } s;", "error E020 -- illegal empty struct"},
      {"struct S { char a[]; } s;", "error E020 -- illegal empty struct"},
      {"struct { int f : 17; } s;", "error E028 -- illegal size: '17'"},
      {"struct { char *p : 2; } s;", "syntax error S013 -- expected ';'"},
      {"typedef char A2[2]; struct { long f : 3; A2 c : 1; } s;",
       "error E033 -- integer required: found 'char [2]'"},
      {"enum { A, B }; enum { A };", "error E008 -- name declared twice: 'A'"},
      {"int n; int a[n];", "error E046 -- constant expression required"},
      {"int n; enum { C = n };", "error E046 -- constant expression required"},
      {"int a[0];", "error E010 -- illegal array length: '0'"},
      {"int a[2][-1];", "error E010 -- illegal array length: '-1'"},
      {"int a[\"s\"];", "error E033 -- integer required: found 'const char *'"},
      {"int (*p)[];", "error E027 -- illegal size in declaration: '0'"},
      {"int (*)[3];", "error E038 -- name required"},
      {"void v;", "error E031 -- illegal void type declaration"},
      {"int f(int a, void);", "error E031 -- illegal void type declaration"},
      {"int f(struct S s);", "error E062 -- type not defined: 'tag$S'"},
      {"int f(...);", "syntax error S098 -- invalid basic type"},
      {"short unsigned x;", "syntax error S013 -- expected ';'"},
      {"bool b;", "syntax error S001 -- expected end-of-file"},
      {"int x = sizeof(struct T *);", "error E062 -- type not defined: 'tag$T'"},
      {"int x = sizeof(struct T { int a; });",
       "error E019 -- illegal struct (or union) definition"},
      {"int x = sizeof(int y);", "error E014 -- illegal cast, unexpected identifier: 'y'"},
      {"int ((a)[2]);", "syntax error S111 -- invalid declaration"},
      {"const extern int x;", "syntax error S104 -- invalid type specifier"},
      {"struct { int 5; } s;", "syntax error S114 -- invalid member of 'struct' or 'union'"},
  };
  for (const DiagnosticCase& c : cases) ExpectDiagnostic(c);
}

TEST_F(DeclaratorTest, DiagnosticsStandAtTheirToken) {
  EXPECT_FALSE(Compile("int a;\nconst const int b;"));
  // Lines and columns count from 1, so column 7 is the second const, the token that repeats the
  // qualifier, and not the start of the declaration.
  EXPECT_EQ(diagnostics, Line(2, 7, "error E064 -- duplicate type qualifier: 'const'"));
  EXPECT_FALSE(Compile("int f(\n   ...);"));
  EXPECT_EQ(diagnostics, Line(2, 4, "syntax error S098 -- invalid basic type"));
}

TEST_F(DeclaratorTest, ParameterOfIncompleteTypeStopsWithTheCheck) {
  // The unknown struct comes second here and ends in the internal size check. As the first
  // parameter, in the table above, it gives E062 instead.
  EXPECT_FALSE(Compile("int f(int a, struct S s);"));
  EXPECT_NE(diagnostics.find("**CHECK FAILED** ((\"illegal type size\",false))\nat ("),
            std::string::npos)
      << diagnostics;
  EXPECT_NE(diagnostics.find(") Keelo::Parser::Params\n"), std::string::npos) << diagnostics;
}

// Layouts and completed tags as the running program sees them.
TEST(DeclarationRuns, ProgramsUseTheLayouts) {
  // p + 1 moves by 6 bytes to arr[1], which gives 11. o.in.b holds 70000, and 70000 - 65536 = 4464
  // shows that both its words arrived. u.c reads the low byte of 0x1234, 0x34 or 52, so the low
  // byte comes first. twice(21) called through fp[2] gives 42, and three pointers take 6 bytes. s
  // has room for the three letters but no terminating zero, and s[2] is 'c', 99.
  EXPECT_EQ(
      testing_support::RunPutProgram(
          "struct N; struct N *p;\n"
          "struct N { int a; long b; };\n"
          "struct N arr[3];\n"
          "struct In { char a; long b; };\n"
          "struct Out { int x; struct In in; char tail; } o = { 1, { 2, 70000 }, 3 };\n"
          "union U { char c; int i; } u;\n"
          "int (*fp[3])(char);\n"
          "int twice(char c) { return c * 2; }\n"
          "char s[3] = \"abc\";\n"
          "int main(void) {\n"
          "  arr[1].a = 11; p = arr; p = p + 1; put(p->a); put(sizeof(*p));\n"
          "  put(o.x); put(o.in.a); put((int)(o.in.b - 65536)); put(o.tail); put(sizeof(o));\n"
          "  u.i = 0x1234; put(u.c);\n"
          "  fp[2] = twice; put(fp[2](21)); put(sizeof(fp));\n"
          "  put(s[2]);\n"
          "  return 0; }"),
      "11 6 1 2 4464 3 8 52 42 6 99 ");
}

}  // namespace
}  // namespace Keelo
