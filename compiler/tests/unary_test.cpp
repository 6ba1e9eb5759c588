// Unary operators, increments and decrements, and sizeof.
#include <string>

#include "compiler/tests/expression_fixture.h"

namespace Keelo {
namespace {

// Globals: int a, x, y; char c; int *p; int arr[10]; long l; unsigned char uc;
// long *lp; void *vp; far-int pointer fq; int f(void) at 256; struct S s.
class Unary : public ExpressionFixture {
 protected:
  // Globals are packed in declaration order without padding: c takes one byte, so p starts at the
  // odd address 7, and arr's 20 bytes push l to 29. Those addresses are the GADDR operands in the
  // expected code, so a new global belongs at the end.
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
    // A pointer to a far type takes four bytes instead of two. That is why s lies at 42, and why
    // "fq++" works with LOADL, LADD and STORL.
    StrongRef<Type> farInt = MakeInt(true);
    farInt->isFar = true;
    Global(L"fq", MakePointer(farInt));                   // 38
    Global(L"s", Struct(L"S", {{L"m", MakeInt(true)}}));  // 42
    Function(L"f", FunctionType(MakeInt(true), {}), 256);
  }
};

TEST_F(Unary, WorkedExamples) {
  // For "y = x++" the address of x is duplicated once, and XCHG stores the new value while leaving
  // the old one for the last STOR. "y = ++x" duplicates it twice, because the address is needed to
  // load, to store and to load again. For "c++" the char is widened, increased as an int and
  // truncated before STORB.
  const CodeCase cases[] = {
      {"x = -a", "GADDR 2; GADDR 0; LOAD; NEG; STOR"},
      {"x = -5", "GADDR 2; CONST 65531; STOR"},
      {"x = !a", "GADDR 2; GADDR 0; LOAD; CONST 0; EQ; STOR"},
      {"p = &x", "GADDR 7; GADDR 2; STOR"},
      {"x = *p", "GADDR 2; GADDR 7; LOAD; LOAD; STOR"},
      {"x = sizeof(arr)", "GADDR 2; CONST 20; STOR"},
      {"y = x++", "GADDR 4; GADDR 2; DUP; LOAD; CONST 1; ADD; XCHG; STOR"},
      {"y = ++x", "GADDR 4; GADDR 2; DUP; DUP; LOAD; CONST 1; ADD; STOR; LOAD; STOR"},
      {"c++", "GADDR 6; DUP; LOADB; SGNEX; CONST 1; ADD; TRUNC; STORB"},
  };
  for (const CodeCase& c : cases) ExpectCode(c.source, c.code);
}

TEST_F(Unary, OperatorsAndIncrements) {
  // When the result is unused, "x++" ends in STOR instead of XCHG, and "-a" gives no code at all.
  // Side effects stay: "-f()" still calls f and drops its result, but has no NEG. Pointers step by
  // the size of what they point to: 4 for lp, 2 for fq, 1 for vp. "&arr[2]" folds to 9 + 2 * 2 =
  // 13.
  const CodeCase cases[] = {
      {"x = ~a", "GADDR 2; GADDR 0; LOAD; NOT; STOR"},
      {"l = -l", "GADDR 29; GADDR 29; LOADL; LNEG; STORL"},
      {"x = !l", "GADDR 2; GADDR 29; LOADL; CONSTL 0; LEQ; STOR"},
      {"x = ~uc", "GADDR 2; GADDR 33; LOADB; ZFILL; NOT; STOR"},
      {"x = +c", "GADDR 2; GADDR 6; LOADB; SGNEX; STOR"},
      {"x++", "GADDR 2; DUP; LOAD; CONST 1; ADD; STOR"},
      {"--uc", "GADDR 33; DUP; LOADB; ZFILL; CONST 1; SUB; TRUNC; STORB"},
      {"++lp", "GADDR 34; DUP; LOAD; CONST 4; ADD; STOR"},
      {"++vp", "GADDR 36; DUP; LOAD; CONST 1; ADD; STOR"},
      {"fq++", "GADDR 38; DUP; LOADL; CONSTL 2; LADD; STORL"},
      {"l--", "GADDR 29; DUP; LOADL; CONSTL 1; LSUB; STORL"},
      {"p = &arr", "GADDR 7; GADDR 9; STOR"},
      {"p = &arr[2]", "GADDR 7; GADDR 13; STOR"},
      {"x = sizeof(f())", "GADDR 2; CONST 2; STOR"},
      {"x = sizeof(\"abc\")", "GADDR 2; CONST 2; STOR"},
      {"x = sizeof(long *)", "GADDR 2; CONST 2; STOR"},
      {"x = sizeof(s)", "GADDR 2; CONST 2; STOR"},
      {"-a", ""},
      {"*p", ""},
      {"*(p = &x)", "GADDR 7; DUP; GADDR 2; STOR; LOAD; DROP"},
      {"-f()", "LIFT; PRE 2; CADDR 256; CALL; POST; DROP"},
  };
  for (const CodeCase& c : cases) ExpectCode(c.source, c.code);
}

TEST_F(Unary, ConstantsFold) {
  // The third column is the folded value in 32 bits, while CONST carries only its low 16 bits: -5
  // is 0xFFFFFFFB and is emitted as 65531. Decimal 32768 does not fit an int, so "-32768" is a
  // long, whereas 0x8000 is unsigned and its negation wraps to 32768 again.
  const ConstantCase cases[] = {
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
  for (const ConstantCase& c : cases) ExpectFolded(c);
}

TEST_F(Unary, ResultsAreValuesOrLValues) {
  // The code stops after STOR with one copy of the address still on the stack, which is what makes
  // the result an lvalue. After "x++" the stack holds the old value instead.
  StackValue pre = Compile("++x", true);
  EXPECT_TRUE(pre.IsLValue());
  EXPECT_EQ(Code(), "GADDR 2; DUP; DUP; LOAD; CONST 1; ADD; STOR");
  // Empties the code buffer, so that the next Code() shows only the expression compiled after it.
  gen().Truncate(0);
  StackValue post = Compile("x++", true);
  EXPECT_FALSE(post.IsLValue());
  EXPECT_EQ(Code(), "GADDR 2; DUP; LOAD; CONST 1; ADD; XCHG");
  gen().Truncate(0);
  StackValue addr = Compile("&arr", true);
  EXPECT_TRUE(IsPointer(addr.type));
  EXPECT_EQ(addr.type->base->kind, TK_INT);
  // The offset is 0 although arr lies at 9, so it does not include the variable's own address.
  EXPECT_EQ(addr.offset, 0);
  StackValue deref = Compile("*p", true);
  EXPECT_TRUE(deref.IsLValue());
  EXPECT_EQ(deref.type->kind, TK_INT);
}

TEST_F(Unary, Diagnostics) {
  // Unary minus and ~ accept integers only (E033), while ! and ++ also take pointers and so report
  // E032. sizeof needs its parenthesis even before a plain variable.
  const DiagnosticCase cases[] = {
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
  for (const DiagnosticCase& c : cases) ExpectFailureMentions(c);
}

}  // namespace
}  // namespace Keelo
