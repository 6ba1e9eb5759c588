// Variable declarations and initialisers: the initialisation code of static
// variables, the code of local initialisers, and their diagnostics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/tests/source_fixture.h"
#include "compiler/vmisa/opcodes.h"

namespace Keelo {
namespace {

using Bytes = std::vector<uint8_t>;

// Lets the expected code be written with one inner list per variable or statement, while the
// comparison is made on the flat byte sequence.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class VariableTest : public SourceTest {};

// Opcodes are written as plain numbers here, so a renumbered opcode fails this test. The vm::
// names used further down would follow such a change unnoticed.
TEST_F(VariableTest, WorkedExampleInitialisationCode) {
  ASSERT_TRUE(
      Compile("int a = 5;\n"
              "char s[] = \"hi\";\n"
              "long t;\n"
              "int v[3] = {1, 2};\n"
              "int *p = &v[1];\n"
              "char big[8];\n"))
      << diagnostics;
  // The two bytes after each leading 0x29 are the variable's address, low byte first: a at 0, s at
  // 2 with three bytes for "hi" and its zero, t at 5, v at 9, p at 15 and big at 17. The value
  // stored in p is &v[1] = 9 + 2 = 11, or 0x0B.
  EXPECT_EQ(InitCode(),
            Join({
                {0x29, 0x00, 0x00, 0x09, 0x05, 0x00, 0x07},
                {0x29, 0x02, 0x00, 0x1A, 0x03, 0x00, 0x68, 0x69, 0x00},
                {0x29, 0x05, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x0E},
                {0x29, 0x09, 0x00, 0x1A, 0x06, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00},
                {0x29, 0x0F, 0x00, 0x29, 0x0B, 0x00, 0x07},
                {0x29, 0x11, 0x00, 0x1B, 0x08, 0x00},
            }));
  // big starts at 17 and takes 8 bytes, so the data ends at 25.
  EXPECT_EQ(parser->environment->publicScope->dataSize, 25);
  EXPECT_TRUE(Code().empty());
}

TEST_F(VariableTest, WorkedExampleLocalsAndStaticLocal) {
  ASSERT_TRUE(Compile("void f(void) { int x = 3; char b[4] = \"ab\"; static int n = 7; }"))
      << diagnostics;
  // The frame is 6 bytes: 2 for x and 4 for b, whose "ab" is filled up with zeros. The static n
  // takes no room in it.
  EXPECT_EQ(Code(), Join({
                        {0x1C, 0x06, 0x00},
                        {0x2B, 0x00, 0x00, 0x09, 0x03, 0x00, 0x07},
                        {0x2B, 0x02, 0x00, 0x1A, 0x04, 0x00, 0x61, 0x62, 0x00, 0x00},
                        {0x1D, 0x23},
                    }));
  // The static local is set up by the initialisation code at a global address, not by f, so its
  // value is not reset on each call.
  EXPECT_EQ(InitCode(), (Bytes{0x29, 0x00, 0x00, 0x09, 0x07, 0x00, 0x07}));
}

// Each static declaration and the initialisation code it alone produces.
struct InitCase {
  const char* source;
  // Empty where the declaration must add no initialisation code, as for extern, typedef and
  // automatic locals.
  Bytes init;
};

TEST_F(VariableTest, StaticInitialisersAndClearing) {
  // A braced list or a string becomes one INIT with the byte count and the data, padded with zeros
  // to the full size. The way of clearing depends on the size: CONST 0 for an int, CONSTN for 3
  // bytes, ZERO for 5. The value 70000 is 0x11170, so an int keeps 0x1170, stored as 0x70, 0x11.
  // Struct members are not padded, so P takes 3 bytes.
  const InitCase cases[] = {
      {"char s[4] = \"abc\";", {0x29, 0, 0, vm::INIT, 4, 0, 'a', 'b', 'c', 0}},
      {"char s[6] = \"ab\";", {0x29, 0, 0, vm::INIT, 6, 0, 'a', 'b', 0, 0, 0, 0}},
      {"int v[2] = {1};", {0x29, 0, 0, vm::INIT, 4, 0, 1, 0, 0, 0}},
      {"struct P { char c; int i; } p = { 1, 2 };", {0x29, 0, 0, vm::INIT, 3, 0, 1, 2, 0}},
      {"char grid[2][3] = { \"ab\", \"cd\" };",
       {0x29, 0, 0, vm::INIT, 6, 0, 'a', 'b', 0, 'c', 'd', 0}},
      {"int m[][2] = { {1}, {2, 3} };", {0x29, 0, 0, vm::INIT, 8, 0, 1, 0, 0, 0, 2, 0, 3, 0}},
      {"long l[] = { -1, 0x12345 };",
       {0x29, 0, 0, vm::INIT, 8, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x45, 0x23, 0x01, 0}},
      {"int i = 70000;", {0x29, 0, 0, vm::CONST, 0x70, 0x11, vm::STOR}},
      {"char c = 'x';", {0x29, 0, 0, vm::CONSTB, 'x', vm::STORB}},
      {"char *q = 0;", {0x29, 0, 0, vm::CONST, 0, 0, vm::STOR}},
      {"long big = 3;", {0x29, 0, 0, vm::CONSTL, 3, 0, 0, 0, vm::STORL}},
      {"auto int hidden;", {0x29, 0, 0, vm::CONST, 0, 0, vm::STOR}},
      {"char a[3];", {0x29, 0, 0, vm::CONSTN, 3, 0, 0, 0, 0, vm::STORN, 3, 0}},
      {"char a[5];", {0x29, 0, 0, vm::ZERO, 5, 0}},
      {"struct { long a; char b; } r;", {0x29, 0, 0, vm::ZERO, 5, 0}},
      {"extern int e; typedef int T; extern far char res[10];", {}},
      {"void f(void) { char a[5]; int b; }", {}},
      {"void f(void) { static char s[] = \"ab\"; static int n; }",
       {0x29, 0, 0, vm::INIT, 3, 0, 'a', 'b', 0, 0x29, 3, 0, vm::CONST, 0, 0, vm::STOR}},
  };
  for (const InitCase& c : cases) {
    SCOPED_TRACE(c.source);
    // Each source is compiled afresh, so addresses start at 0 again in every case. A fatal
    // assertion inside the helper would only leave the helper; this macro also ends the test, so
    // InitCode() is not compared after a failed compile.
    ASSERT_NO_FATAL_FAILURE(CompileCleanlyAfresh(c.source));
    EXPECT_EQ(InitCode(), c.init);
  }
}

TEST_F(VariableTest, AutoAtFileLevelIsNotPublished) {
  // hidden and kept are not visible in the public scope but still take two bytes each, which puts
  // shown at 4.
  ASSERT_TRUE(Compile("auto int hidden; static int kept; int shown;")) << diagnostics;
  EXPECT_FALSE(Public(L"hidden"));
  EXPECT_FALSE(Public(L"kept"));
  // This is an ASSERT because the next line dereferences the result.
  ASSERT_TRUE(Public(L"shown"));
  EXPECT_EQ(Public(L"shown")->address, 4);
}

TEST_F(VariableTest, ArraySizedByItsInitialiserMovesTheNextVariable) {
  ASSERT_TRUE(
      Compile("int v[] = {1, 2, 3}; int w;\n"
              "void f(void) { int l[] = {4, 5}; int k = 6; }"))
      << diagnostics;
  // The length is known only after the initialiser has been read: 3 elements of 2 bytes. w must
  // therefore get its address after that, or it would overlap v.
  EXPECT_EQ(Public(L"v")->type->size, 6);
  EXPECT_EQ(Public(L"w")->address, 6);
  // k lies behind the 4 bytes of l; the frame holds both.
  EXPECT_EQ(Code(), Join({
                        {vm::ENTER, 6, 0},
                        {vm::LADDR, 0, 0, vm::INIT, 4, 0, 4, 0, 5, 0},
                        {vm::LADDR, 4, 0, vm::CONST, 6, 0, vm::STOR},
                        {vm::LEAVE, vm::RET},
                    }));
}

// A literal longer than its fixed-size array is cut to the array: the data
// written never reaches the next variable.
TEST_F(VariableTest, StringTooLongForArrayIsCutToItsSize) {
  // The cuts are only warnings, so the compile still succeeds. "abc" needs four bytes with its
  // zero: s keeps the three letters without a terminator, and the first row of g keeps just 'a'
  // and 'b'.
  ASSERT_TRUE(
      Compile("char s[3] = \"abc\";\n"
              "char next = 1;\n"
              "char g[2][2] = { \"abc\", \"d\" };\n"
              "void f(void) { char l[2] = \"xyz\"; }\n"))
      << diagnostics;
  EXPECT_EQ(diagnostics, Line(1, 13, "warning W007 -- string too long for array 's'") +
                             Line(3, 18, "warning W007 -- string too long for array 'g'") +
                             Line(4, 28, "warning W007 -- string too long for array 'l'"));
  // s takes exactly 3 bytes, so next lies directly behind it and would be the first to be
  // overwritten by an uncut literal.
  EXPECT_EQ(Public(L"next")->address, 3);
  EXPECT_EQ(Public(L"s")->type->size, 3);
  EXPECT_EQ(InitCode(), Join({
                            {0x29, 0, 0, vm::INIT, 3, 0, 'a', 'b', 'c'},
                            {0x29, 3, 0, vm::CONSTB, 1, vm::STORB},
                            {0x29, 4, 0, vm::INIT, 4, 0, 'a', 'b', 'd', 0},
                        }));
  EXPECT_EQ(
      Code(),
      Join({{vm::ENTER, 2, 0}, {vm::LADDR, 0, 0, vm::INIT, 2, 0, 'x', 'y'}, {vm::LEAVE, vm::RET}}));
}

TEST_F(VariableTest, AddressesOfStringsAreFilledInWhenPlaced) {
  ASSERT_TRUE(Compile("char *names[] = { \"ab\", \"cd\" };\nchar *one = \"ab\";")) << diagnostics;
  // The strings have no address yet, so the operand bytes that will hold one are still zero.
  EXPECT_EQ(InitCode(), Join({{0x29, 0, 0, vm::INIT, 4, 0, 0, 0, 0, 0},
                              {0x29, 4, 0, vm::GADDR, 0, 0, vm::STOR}}));
  ObjectRef ab = parser->environment->StringObject(L"ab");
  ObjectRef cd = parser->environment->StringObject(L"cd");
  // Sites are byte offsets into the initialisation code. The first INIT has its data at 3 + 1 + 2
  // = 6, so "ab" is at 6 and "cd" at 8. The second variable's code starts at 10 and its GADDR
  // operand at 14. Both uses of "ab" share one string object, which therefore has two sites.
  EXPECT_EQ(parser->initGen->SitesOf(ab), (std::vector<int>{6, 14}));
  EXPECT_EQ(parser->initGen->SitesOf(cd), (std::vector<int>{8}));
  // Setting an address writes it into every recorded site of that object, so both uses of "ab"
  // change to 0x40 with one call.
  parser->SetAddr(ab, 0x40);
  parser->SetAddr(cd, 0x43);
  EXPECT_EQ(InitCode(), Join({{0x29, 0, 0, vm::INIT, 4, 0, 0x40, 0, 0x43, 0},
                              {0x29, 4, 0, vm::GADDR, 0x40, 0, vm::STOR}}));
}

TEST_F(VariableTest, FarAddressesInitialiseFarPointers) {
  ASSERT_TRUE(
      Compile("extern far long lv;\n"
              "far long *fp = &lv;\n"
              "far long *table[] = { 0, &lv };\n"))
      << diagnostics;
  // lv is extern and takes no storage here, so fp starts at 0 and table at 4. Far pointers take
  // four bytes, which makes table 8 bytes long.
  EXPECT_EQ(InitCode(), Join({{0x29, 0, 0, vm::FADDR, 0, 0, 0, 0, vm::STORL},
                              {0x29, 4, 0, vm::INIT, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}}));
  ObjectRef lv = Public(L"lv");
  // The FADDR operand starts at 4. The code for table starts at 9 and its data at 15, and the null
  // entry fills 15 to 18, so &lv is at 19.
  EXPECT_EQ(parser->initGen->SitesOf(lv), (std::vector<int>{4, 19}));
  parser->SetAddr(lv, 0x2F0010);
  std::vector<uint8_t> init = InitCode();
  // All four bytes are filled in, low byte first: 0x2F0010 becomes 10 00 2F 00. A patch of two
  // bytes would lose the 0x2F.
  EXPECT_EQ(std::vector<uint8_t>(init.begin() + 4, init.begin() + 8), (Bytes{0x10, 0, 0x2F, 0}));
  EXPECT_EQ(std::vector<uint8_t>(init.begin() + 19, init.end()), (Bytes{0x10, 0, 0x2F, 0}));
}

TEST_F(VariableTest, ArraysOfFarElementsAreFarObjects) {
  ASSERT_TRUE(
      Compile("extern far char tbl[10];\n"
              "far char *q = tbl;\n"
              "far char *r[] = { &tbl[3] };\n"))
      << diagnostics;
  // The far mark written on the element type must also reach the array type, because that is what
  // makes tbl a far object.
  EXPECT_TRUE(Public(L"tbl")->type->isFar);
  // tbl has no address yet, but the element offset 3 of &tbl[3] is already in the data.
  EXPECT_EQ(InitCode(), Join({{0x29, 0, 0, vm::FADDR, 0, 0, 0, 0, vm::STORL},
                              {0x29, 4, 0, vm::INIT, 4, 0, 3, 0, 0, 0}}));
  // Only the extern declaration above is accepted; defining a far array here is an error.
  EXPECT_FALSE(Compile("far char own[4];"));
  EXPECT_NE(diagnostics.find("error E065 -- illegal use of 'far' object"), std::string::npos)
      << diagnostics;
}

TEST_F(VariableTest, LocalsAreInitialisedByTheirFunction) {
  ASSERT_TRUE(
      Compile("union U { int a; char b; };\n"
              "struct S { int a; char b; };\n"
              "int g;\n"
              "void f(void) { int x = g; long y = x; int *q = &x; union U u1; union U u2 = u1;"
              " struct S s1; struct S s2 = s1; }"))
      << diagnostics;
  // The offsets are x 0, y 2, q 6, u1 8, u2 10, s1 12 and s2 15, giving a frame of 18 bytes. u1
  // and s1 have no initialiser and get no code. A 2-byte union is copied with LOAD and STOR, the
  // 3-byte struct with LOADN and STORN.
  EXPECT_EQ(Code(), Join({
                        {vm::ENTER, 18, 0},
                        {vm::LADDR, 0, 0, vm::GADDR, 0, 0, vm::LOAD, vm::STOR},
                        {vm::LADDR, 2, 0, vm::LADDR, 0, 0, vm::LOAD, vm::LSGNEX, vm::STORL},
                        {vm::LADDR, 6, 0, vm::LADDR, 0, 0, vm::STOR},
                        {vm::LADDR, 10, 0, vm::LADDR, 8, 0, vm::LOAD, vm::STOR},
                        {vm::LADDR, 15, 0, vm::LADDR, 12, 0, vm::LOADN, 3, 0, vm::STORN, 3, 0},
                        {vm::LEAVE, vm::RET},
                    }));
  // Only the global g is cleared in the initialisation code; the locals add nothing to it.
  EXPECT_EQ(InitCode(), (Bytes{0x29, 0, 0, vm::CONST, 0, 0, vm::STOR}));
}

TEST_F(VariableTest, InitialiserErrorsNameTheirCause) {
  // Several mistakes have one code for a plain variable and another inside braces: the address of
  // a local gives E026 for a static pointer but E025 in a list. A braced list needs constants even
  // for a local array, although a plain local may start from any variable. "(d = 1)" is refused
  // too, since an assignment is not a constant even when its value is known.
  const DiagnosticCase cases[] = {
      {"int v[2] = {1, 2, 3};", "error E018 -- too many initializers"},
      {"struct P { char c; int i; } p = { 1, 2, 3 };", "error E018 -- too many initializers"},
      {"union U { int a; } u = 5;",
       "error E060 -- type mismatch, expected 'union U ', found 'const int'"},
      {"int v[2] = 5;", "error E009 -- illegal array initialization"},
      {"struct P { int i; } a; struct P b = a;", "error E029 -- illegal 'static' initialization"},
      {"struct A { int i; }; struct B { int i; };\nvoid f(void) { struct A a; struct B b = a; }",
       "error E059 -- type mismatch: incompatible structs, expected 'struct B ', found 'struct A "
       "'"},
      {"struct A { int i; };\nvoid f(void) { struct A a = 5; }",
       "error E060 -- type mismatch, expected 'struct A ', found 'const int'"},
      {"int v[2] = {{1}, 2};",
       "error E048 -- array or struct (or union) required on the left side"},
      {"int s[2] = \"a\";", "error E060 -- type mismatch, expected 'char []', found 'int [2]'"},
      {"char *names[] = { 1, x };", "error E049 -- symbol 'x' not defined"},
      {"int x; int a = x;", "error E040 -- initializer is not a constant"},
      {"int f(void); int b = f();", "error E040 -- initializer is not a constant"},
      {"int d; int c = (d = 1);", "error E040 -- initializer is not a constant"},
      {"int n; int v[1] = { n };", "error E040 -- initializer is not a constant"},
      {"void f(void) { int x; int v[1] = { x }; }", "error E040 -- initializer is not a constant"},
      {"void f(void) { int x; static int *p = &x; }",
       "error E026 -- global object required: found 'x'"},
      {"int f(void); int (*fp)(void) = f;", "error E026 -- global object required: found 'f'"},
      {"void f(void) { int x; int *a[1] = { &x }; }", "error E025 -- illegal initialization"},
      {"extern far char fc[4]; char *np = fc;",
       "error E061 -- type mismatch: 'char *' differs in levels of indirection from 'far char *'"},
      {"extern far char fc[4]; char *np[1] = { fc };",
       "error E061 -- type mismatch: 'char *' differs in levels of indirection from 'far char *'"},
      {"extern int e = 1;", "error E022 -- illegal 'extern' initialization"},
      {"typedef int T = 1;", "error E022 -- illegal 'extern' initialization"},
      {"int = 5;", "error E037 -- name required in declaration"},
      {"int , a;", "error E037 -- name required in declaration"},
      {"far int fv;", "error E065 -- illegal use of 'far' object"},
      {"int v[2] = { ; };", "syntax error S109 -- invalid initialization"},
      {"int v[2] = { 1, ; };", "syntax error S110 -- invalid initialization"},
  };
  for (const DiagnosticCase& c : cases) ExpectDiagnostic(c);
}

TEST_F(VariableTest, InitialiserDiagnosticsStandAtTheirToken) {
  EXPECT_FALSE(Compile("int v[2] = {1, 2,\n  3};"));
  // Column 17 is the comma after the last element that fits, so the error stands there and not at
  // the 3 on the next line.
  EXPECT_EQ(diagnostics, Line(1, 17, "error E018 -- too many initializers"));
  EXPECT_FALSE(Compile("int x;\nint a = x;"));
  EXPECT_EQ(diagnostics, Line(2, 9, "error E040 -- initializer is not a constant"));
}

TEST_F(VariableTest, ArrayOfUnknownLengthWithoutInitialiserStopsWithTheCheck) {
  EXPECT_FALSE(Compile("int a[];"));
  // The message quotes the condition as it is written in the parser, so rewording that condition
  // or renaming its variables makes this test fail.
  EXPECT_NE(diagnostics.find("**CHECK FAILED** (t && t->size > 0)"), std::string::npos)
      << diagnostics;
  // b is the second name in its list and is tested by a different condition from the one that
  // stops "int a[];". Being extern does not excuse the missing length.
  EXPECT_FALSE(Compile("extern int a, b[];"));
  EXPECT_NE(
      diagnostics.find("**CHECK FAILED** (!(decl2.type->size<=0 && !decl2.type->IsRecord()))\n"
                       "at ("),
      std::string::npos)
      << diagnostics;
  EXPECT_NE(diagnostics.find(") Keelo::Parser::VarDecl\n"), std::string::npos) << diagnostics;
}

}  // namespace
}  // namespace Keelo
