// Unary operators, increments and decrements, and sizeof.
#include <string>

#include "compiler/tests/expression_fixture.h"

namespace Keelo {
namespace {

// Globals: int a, x, y; char c; int *p; int arr[10]; long l; unsigned char uc;
// long *lp; void *vp; far-int pointer fq; int f(void) at 256; struct S s.
class Unary : public ExpressionFixture {
 protected:
  void SetUp() override {
    ExpressionFixture::SetUp();
    Global(L"a", MakeInt(true));                 // 0
    Global(L"x", MakeInt(true));                 // 2
    Global(L"y", MakeInt(true));                 // 4
    Global(L"c", MakeChar(true));                // 6
    Global(L"p", MakePointer(MakeInt(true)));    // 7
    Global(L"arr", Array(MakeInt(true), 10));    // 9
    Global(L"l", MakeLong(true));                // 29
    Global(L"uc", MakeChar(false));              // 33
    Global(L"lp", MakePointer(MakeLong(true)));  // 34
    Global(L"vp", MakePointer(MakeVoid()));      // 36
    StrongRef<Type> farInt = MakeInt(true);
    farInt->isFar = true;
    Global(L"fq", MakePointer(farInt));                   // 38
    Global(L"s", Struct(L"S", {{L"m", MakeInt(true)}}));  // 42
    Function(L"f", FunctionType(MakeInt(true), {}), 256);
  }
};

struct CodeCase {
  const char* source;
  bool needValue;
  const char* code;
};

TEST_F(Unary, WorkedExamples) {
  const CodeCase cases[] = {
      {"x = -a", false, "GADDR 2; GADDR 0; LOAD; NEG; STOR"},
      {"x = -5", false, "GADDR 2; CONST 65531; STOR"},
      {"x = !a", false, "GADDR 2; GADDR 0; LOAD; CONST 0; EQ; STOR"},
      {"p = &x", false, "GADDR 7; GADDR 2; STOR"},
      {"x = *p", false, "GADDR 2; GADDR 7; LOAD; LOAD; STOR"},
      {"x = sizeof(arr)", false, "GADDR 2; CONST 20; STOR"},
      {"y = x++", false, "GADDR 4; GADDR 2; DUP; LOAD; CONST 1; ADD; XCHG; STOR"},
      {"y = ++x", false, "GADDR 4; GADDR 2; DUP; DUP; LOAD; CONST 1; ADD; STOR; LOAD; STOR"},
      {"c++", false, "GADDR 6; DUP; LOADB; SGNEX; CONST 1; ADD; TRUNC; STORB"},
  };
  for (const CodeCase& c : cases) {
    gen().Truncate(0);
    Compile(c.source, c.needValue);
    EXPECT_EQ(Code(), c.code) << c.source;
  }
}

TEST_F(Unary, OperatorsAndIncrements) {
  const CodeCase cases[] = {
      {"x = ~a", false, "GADDR 2; GADDR 0; LOAD; NOT; STOR"},
      {"l = -l", false, "GADDR 29; GADDR 29; LOADL; LNEG; STORL"},
      {"x = !l", false, "GADDR 2; GADDR 29; LOADL; CONSTL 0; LEQ; STOR"},
      {"x = ~uc", false, "GADDR 2; GADDR 33; LOADB; ZFILL; NOT; STOR"},
      {"x = +c", false, "GADDR 2; GADDR 6; LOADB; SGNEX; STOR"},
      {"x++", false, "GADDR 2; DUP; LOAD; CONST 1; ADD; STOR"},
      {"--uc", false, "GADDR 33; DUP; LOADB; ZFILL; CONST 1; SUB; TRUNC; STORB"},
      {"++lp", false, "GADDR 34; DUP; LOAD; CONST 4; ADD; STOR"},
      {"++vp", false, "GADDR 36; DUP; LOAD; CONST 1; ADD; STOR"},
      {"fq++", false, "GADDR 38; DUP; LOADL; CONSTL 2; LADD; STORL"},
      {"l--", false, "GADDR 29; DUP; LOADL; CONSTL 1; LSUB; STORL"},
      {"p = &arr", false, "GADDR 7; GADDR 9; STOR"},
      {"p = &arr[2]", false, "GADDR 7; GADDR 13; STOR"},
      {"x = sizeof(f())", false, "GADDR 2; CONST 2; STOR"},
      {"x = sizeof(\"abc\")", false, "GADDR 2; CONST 2; STOR"},
      {"x = sizeof(long *)", false, "GADDR 2; CONST 2; STOR"},
      {"x = sizeof(s)", false, "GADDR 2; CONST 2; STOR"},
      {"-a", false, ""},
      {"*p", false, ""},
      {"*(p = &x)", false, "GADDR 7; DUP; GADDR 2; STOR; LOAD; DROP"},
      {"-f()", false, "LIFT; PRE 2; CADDR 256; CALL; POST; DROP"},
  };
  for (const CodeCase& c : cases) {
    gen().Truncate(0);
    Compile(c.source, c.needValue);
    EXPECT_EQ(Code(), c.code) << c.source;
  }
}

TEST_F(Unary, ConstantsFold) {
  struct Case {
    const char* source;
    int kind;
    uint32_t value;
    const char* code;
  } cases[] = {
      {"!0", TK_INT, 1, "CONST 1"},
      {"!7L", TK_INT, 0, "CONST 0"},
      {"-5", TK_INT, 0xFFFFFFFB, "CONST 65531"},
      {"-32768", TK_LONG, 0xFFFF8000, "CONSTL 4294934528"},
      {"~0", TK_INT, 0xFFFFFFFF, "CONST 65535"},
      {"-0x8000", TK_UINT, 0x8000, "CONST 32768"},
      {"~0U", TK_UINT, 0xFFFF, "CONST 65535"},
      {"-'a'", TK_INT, 0xFFFFFF9F, "CONST 65439"},
      {"sizeof(int)", TK_UINT, 2, "CONST 2"},
  };
  for (const Case& c : cases) {
    gen().Truncate(0);
    StackValue v = Compile(c.source, true);
    EXPECT_TRUE(v.IsFilled()) << c.source;
    EXPECT_EQ(v.type->kind, c.kind) << c.source;
    EXPECT_EQ(v.value, c.value) << c.source;
    EXPECT_EQ(Code(), c.code) << c.source;
  }
}

TEST_F(Unary, ResultsAreValuesOrLValues) {
  StackValue pre = Compile("++x", true);
  EXPECT_TRUE(pre.IsLValue());
  EXPECT_EQ(Code(), "GADDR 2; DUP; DUP; LOAD; CONST 1; ADD; STOR");
  gen().Truncate(0);
  StackValue post = Compile("x++", true);
  EXPECT_FALSE(post.IsLValue());
  EXPECT_EQ(Code(), "GADDR 2; DUP; LOAD; CONST 1; ADD; XCHG");
  gen().Truncate(0);
  StackValue addr = Compile("&arr", true);
  EXPECT_TRUE(IsPointer(addr.type));
  EXPECT_EQ(addr.type->base->kind, TK_INT);
  EXPECT_EQ(addr.offset, 0);
  StackValue deref = Compile("*p", true);
  EXPECT_TRUE(deref.IsLValue());
  EXPECT_EQ(deref.type->kind, TK_INT);
}

TEST_F(Unary, Diagnostics) {
  struct Case {
    const char* source;
    const char* message;
  } cases[] = {
      {"x = -s", "error E033 -- integer required: found 'struct S '"},
      {"x = ~p", "error E033 -- integer required: found 'int *'"},
      {"x = !s", "error E032 -- integer or pointer required: found 'struct S '"},
      {"++s", "error E032 -- integer or pointer required: found 'struct S '"},
      {"x = &5", "error E042 -- operator requires a left-value: '5'"},
      {"++5", "error E042 -- operator requires a left-value: 'const int'"},
      {"f()++", "error E042 -- operator requires a left-value: 'int'"},
      {"x = *a", "error E043 -- pointer (or array) required: found 'int'"},
      {"x = sizeof a", "syntax error S006 -- expected '('"},
      {"x = sizeof({)", "syntax error S095 -- invalid expression"},
  };
  for (const auto& c : cases) {
    std::string out = Failure(c.source);
    EXPECT_NE(out.find(c.message), std::string::npos) << c.source << "\n" << out;
  }
}

}  // namespace
}  // namespace Keelo
