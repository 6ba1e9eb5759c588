// Two-operand operators, the conditional, assignments and the comma,
// compiled from source text into VM code.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "compiler/tests/expression_fixture.h"
#include "compiler/tests/put_program.h"

namespace Keelo {
namespace {

// Globals (address in the comment): int a, b, x, y; unsigned u; int *p, *q;
// int arr[10]; long l; unsigned long ul; char c; struct T {char c; int i;}
// *s3p, *s3q; char *cp; void *vp; far int *fp1, *fp2; struct T s3;
// int (*fnp)(void); const int cx; unsigned char uc; int f(void) at 256.
class Binary : public ExpressionFixture {
 protected:
  // The expected code strings spell out these addresses, so the order of the declarations is part
  // of the test data: a global takes the place right after the one before it. An int or near
  // pointer takes 2 bytes, a long or far pointer 4, a char 1. A global inserted in the middle
  // moves the later addresses and breaks the strings that name them; appending after uc, at 67,
  // leaves them valid.
  void SetUp() override {
    ExpressionFixture::SetUp();
    Global(L"a", MakeInt(true));               // 0
    Global(L"b", MakeInt(true));               // 2
    Global(L"x", MakeInt(true));               // 4
    Global(L"y", MakeInt(true));               // 6
    Global(L"u", MakeInt(false));              // 8
    Global(L"p", MakePointer(MakeInt(true)));  // 10
    Global(L"q", MakePointer(MakeInt(true)));  // 12
    Global(L"arr", Array(MakeInt(true), 10));  // 14
    Global(L"l", MakeLong(true));              // 34
    Global(L"ul", MakeLong(false));            // 38
    Global(L"c", MakeChar(true));              // 42
    // The members are packed, 1 byte for c and 2 for i, so the structure takes 3 bytes. That
    // stride is no power of two, which forces the multiplying and dividing forms of pointer
    // arithmetic where int * gets by with shifts.
    StrongRef<Type> t3 = Struct(L"T", {{L"c", MakeChar(true)}, {L"i", MakeInt(true)}});
    Global(L"s3p", MakePointer(t3));             // 43
    Global(L"s3q", MakePointer(t3));             // 45
    Global(L"cp", MakePointer(MakeChar(true)));  // 47
    Global(L"vp", MakePointer(MakeVoid()));      // 49
    // The far flag is set on the record itself, so this int needs a record of its own; fp1 and fp2
    // share it and therefore point to the same type, as their subtraction requires.
    StrongRef<Type> farInt = MakeInt(true);
    farInt->isFar = true;
    Global(L"fp1", MakePointer(farInt));  // 51
    Global(L"fp2", MakePointer(farInt));  // 55
    Global(L"s3", t3);                    // 59
    StrongRef<Type> intFn = FunctionType(MakeInt(true), {});
    Global(L"fnp", MakePointer(intFn));  // 62
    // The qualifier is also written into the record, so it must not be one that another global
    // uses.
    StrongRef<Type> constInt = MakeInt(true);
    constInt->isConst = true;
    Global(L"cx", constInt);         // 64
    Global(L"uc", MakeChar(false));  // 66
    Function(L"f", intFn, 256);
  }

  // The diagnostic line for a message at a column of the (one-line) source.
  std::string At(int column, const std::string& kindAndText) const {
    // Columns count from 1 and the newline belongs to the text, because callers compare it with
    // the complete output.
    return "\"" + path_ + "\":1:" + std::to_string(column) + ": " + kindAndText + "\n";
  }
};

// The destination's address goes on the stack first, then the value, then STOR takes both. Jump
// displacements count the bytes after the jump instruction: in a && b, JMPF 5 passes DROP (1),
// GADDR (3) and LOAD (1). Pointer steps are scaled by the 2-byte int, so arr + 3 becomes the
// single address 14 + 3 * 2 = 20, and p - q shifts the byte distance right by 1.
TEST_F(Binary, WorkedExamples) {
  const CodeCase cases[] = {
      {"x = a + b * 2", "GADDR 4; GADDR 0; LOAD; GADDR 2; LOAD; CONST 2; MUL; ADD; STOR"},
      {"x = u * 8", "GADDR 4; GADDR 8; LOAD; CONST 3; SHL; STOR"},
      {"x = u % 8", "GADDR 4; GADDR 8; LOAD; CONST 7; AND; STOR"},
      {"x += 3", "GADDR 4; DUP; LOAD; CONST 3; ADD; STOR"},
      {"y = x += 3", "GADDR 6; GADDR 4; DUP; DUP; LOAD; CONST 3; ADD; STOR; LOAD; STOR"},
      {"x = a && b", "GADDR 4; GADDR 0; LOAD; DUP; JMPF 5; DROP; GADDR 2; LOAD; STOR"},
      {"x = a ? 1 : 2", "GADDR 4; GADDR 0; LOAD; JMPF 6; CONST 1; JMP 3; CONST 2; STOR"},
      {"x = p - q", "GADDR 4; GADDR 10; LOAD; GADDR 12; LOAD; SUB; CONST 1; SAR; STOR"},
      {"p = p + a", "GADDR 10; GADDR 10; LOAD; GADDR 0; LOAD; CONST 1; SHL; ADD; STOR"},
      {"p = arr + 3", "GADDR 10; GADDR 20; STOR"},
      {"x = 2 * 3 + a", "GADDR 4; CONST 6; GADDR 0; LOAD; ADD; STOR"},
  };
  for (const CodeCase& c : cases) ExpectCode(c.source, c.code);
}

// Shifts and masks replace division and remainder where the operand cannot be negative. A signed a
// / 8 keeps DIV because a shift rounds down: -1 / 8 is 0, but -1 >> 3 is -1. An unsigned char is
// zero-extended to int first, so uc / 4 may use even the arithmetic shift. Multiplying by 0 drops
// a plain operand but keeps a call with its effects, and x % 0 is left for the VM to execute.
TEST_F(Binary, StrengthReductions) {
  const CodeCase cases[] = {
      {"y = x * 0", "GADDR 6; CONST 0; STOR"},
      {"y = f() * 0", "GADDR 6; LIFT; PRE 2; CADDR 256; CALL; POST; CONST 0; MUL; STOR"},
      {"y = x % 1", "GADDR 6; CONST 0; STOR"},
      {"y = x % 0", "GADDR 6; GADDR 4; LOAD; CONST 0; MOD; STOR"},
      {"y = u / 1", "GADDR 6; GADDR 8; LOAD; STOR"},
      {"y = u * 1", "GADDR 6; GADDR 8; LOAD; STOR"},
      {"y = a * 1", "GADDR 6; GADDR 0; LOAD; CONST 1; MUL; STOR"},
      {"y = a / 1", "GADDR 6; GADDR 0; LOAD; CONST 1; DIV; STOR"},
      {"y = u / 8", "GADDR 6; GADDR 8; LOAD; CONST 3; SHR; STOR"},
      {"y = a / 8", "GADDR 6; GADDR 0; LOAD; CONST 8; DIV; STOR"},
      {"y = a * 8", "GADDR 6; GADDR 0; LOAD; CONST 8; MUL; STOR"},
      {"y = u * 0x8000", "GADDR 6; GADDR 8; LOAD; CONST 15; SHL; STOR"},
      {"y = uc / 4", "GADDR 6; GADDR 66; LOADB; ZFILL; CONST 2; SAR; STOR"},
      {"ul = ul * 16", "GADDR 38; GADDR 38; LOADL; CONST 4; LSHL; STORL"},
      {"ul = ul % 16", "GADDR 38; GADDR 38; LOADL; CONSTL 15; LAND; STORL"},
      // The common type of u and 256UL is unsigned long: the shift and the
      // mask work on 32 bits.
      {"ul = u * 256UL", "GADDR 38; GADDR 8; LOAD; LZFILL; CONST 8; LSHL; STORL"},
      {"ul = u / 256UL", "GADDR 38; GADDR 8; LOAD; LZFILL; CONST 8; LSHR; STORL"},
      {"ul = u % 256UL", "GADDR 38; GADDR 8; LOAD; LZFILL; CONSTL 255; LAND; STORL"},
  };
  for (const CodeCase& c : cases) ExpectCode(c.source, c.code);
}

// Operands are widened to the common type as soon as they are loaded: in a + l the LSGNEX stands
// before the code of l, while a is still on top of the stack. Shifts differ, since the left
// operand alone sets the width and a long count is cut down by LTRUNC. Signedness picks the
// instruction: SHR or SAR, LT or LTU, and pointers compare unsigned.
TEST_F(Binary, ArithmeticShiftsComparisonsAndBits) {
  const CodeCase cases[] = {
      {"x = a - b", "GADDR 4; GADDR 0; LOAD; GADDR 2; LOAD; SUB; STOR"},
      {"x = a % b", "GADDR 4; GADDR 0; LOAD; GADDR 2; LOAD; MOD; STOR"},
      {"x = u / a", "GADDR 4; GADDR 8; LOAD; GADDR 0; LOAD; DIVU; STOR"},
      {"l = l + a", "GADDR 34; GADDR 34; LOADL; GADDR 0; LOAD; LSGNEX; LADD; STORL"},
      {"l = a + l", "GADDR 34; GADDR 0; LOAD; LSGNEX; GADDR 34; LOADL; LADD; STORL"},
      {"x = c + c", "GADDR 4; GADDR 42; LOADB; SGNEX; GADDR 42; LOADB; SGNEX; ADD; STOR"},
      {"x = a << b", "GADDR 4; GADDR 0; LOAD; GADDR 2; LOAD; SHL; STOR"},
      {"x = u >> 2", "GADDR 4; GADDR 8; LOAD; CONST 2; SHR; STOR"},
      {"x = a >> l", "GADDR 4; GADDR 0; LOAD; GADDR 34; LOADL; LTRUNC; SAR; STOR"},
      {"l = l >> 1", "GADDR 34; GADDR 34; LOADL; CONST 1; LSAR; STORL"},
      {"x = c >> 1", "GADDR 4; GADDR 42; LOADB; SGNEX; CONST 1; SAR; STOR"},
      {"x = a < b", "GADDR 4; GADDR 0; LOAD; GADDR 2; LOAD; LT; STOR"},
      {"x = a < u", "GADDR 4; GADDR 0; LOAD; GADDR 8; LOAD; LTU; STOR"},
      {"x = p >= q", "GADDR 4; GADDR 10; LOAD; GADDR 12; LOAD; GEU; STOR"},
      {"x = l != a", "GADDR 4; GADDR 34; LOADL; GADDR 0; LOAD; LSGNEX; LNE; STOR"},
      {"x = p == 0", "GADDR 4; GADDR 10; LOAD; CONST 0; EQ; STOR"},
      {"x = a & b | a ^ b",
       "GADDR 4; GADDR 0; LOAD; GADDR 2; LOAD; AND; GADDR 0; LOAD; GADDR 2; LOAD; XOR; OR; "
       "STOR"},
      {"l = l & 255", "GADDR 34; GADDR 34; LOADL; CONST 255; LSGNEX; LAND; STORL"},
  };
  for (const CodeCase& c : cases) ExpectCode(c.source, c.code);
}

// Folding has to wrap as the VM would. 200 * 200 is 40000, which as a 16-bit int is -25536; half
// of that is -12768, held sign-extended as 0xFFFFCE20 and emitted as the word 52768. In -1 < 1U
// the left side becomes 65535, so the result is 0. Division by zero is not folded and its code
// stays. A call that a constant left operand rules out leaves no code.
TEST_F(Binary, ConstantsFoldAtTheirWidth) {
  const ConstantCase cases[] = {
      {"2 * 3 + 4", TK_INT, 10, "CONST 10"},
      {"-1 == 65535U", TK_INT, 1, "CONST 1"},
      {"200 * 200 / 2", TK_INT, 0xFFFFCE20, "CONST 52768"},
      {"7 / 0", TK_INT, 0, "CONST 7; CONST 0; DIV"},
      {"1 << 33", TK_INT, 2, "CONST 2"},
      {"-1 < 1U", TK_INT, 0, "CONST 0"},
      {"3L == 3", TK_INT, 1, "CONST 1"},
      {"1L + 2", TK_LONG, 3, "CONSTL 3"},
      {"0 && f()", TK_INT, 0, "CONST 0"},
      {"1 || f()", TK_INT, 1, "CONST 1"},
      {"1 && 2", TK_INT, 2, "CONST 2"},
      {"1 ? 4 : x", TK_INT, 4, "CONST 4"},
      {"0 ? x : 5", TK_INT, 5, "CONST 5"},
  };
  for (const ConstantCase& c : cases) ExpectFolded(c);
}

// Constant steps on an array merge into its address: arr + 5 - 2 is 14 + 10 - 4 = 20. A variable
// index is scaled at run time, by a shift for int and by MULU 3 for struct T, and it is scaled
// before the other operand is pushed when it stands on the left. For far pointers the index is
// widened before the shift, so that the scaling does not lose high bits.
TEST_F(Binary, AddressArithmetic) {
  const CodeCase cases[] = {
      // A negative distance divides as a signed number.
      {"x = s3p - s3q", "GADDR 4; GADDR 43; LOAD; GADDR 45; LOAD; SUB; CONST 3; DIV; STOR"},
      {"x = cp - cp", "GADDR 4; GADDR 47; LOAD; GADDR 47; LOAD; SUB; STOR"},
      {"q = 3 + p", "GADDR 12; CONST 6; GADDR 10; LOAD; ADD; STOR"},
      {"q = a + p", "GADDR 12; GADDR 0; LOAD; CONST 1; SHL; GADDR 10; LOAD; ADD; STOR"},
      {"q = p - 2", "GADDR 12; GADDR 10; LOAD; CONST 4; SUB; STOR"},
      {"s3q = s3p + a", "GADDR 45; GADDR 43; LOAD; GADDR 0; LOAD; CONST 3; MULU; ADD; STOR"},
      {"p = 2 + arr", "GADDR 10; GADDR 18; STOR"},
      {"p = arr + 5 - 2", "GADDR 10; GADDR 20; STOR"},
      {"p = arr + a", "GADDR 10; GADDR 14; GADDR 0; LOAD; CONST 1; SHL; ADD; STOR"},
      {"p = &arr[2] + 1", "GADDR 10; GADDR 20; STOR"},
      {"*(arr + 2) = 5", "GADDR 18; CONST 5; STOR"},
      {"x = (arr + 1)[2]", "GADDR 4; GADDR 20; LOAD; STOR"},
      // Arithmetic on void * counts bytes.
      {"vp = vp + a", "GADDR 49; GADDR 49; LOAD; GADDR 0; LOAD; ADD; STOR"},
      {"x = vp - vp", "GADDR 4; GADDR 49; LOAD; GADDR 49; LOAD; SUB; STOR"},
      // Far pointers compute in 32 bits.
      {"fp1 = fp1 + a",
       "GADDR 51; GADDR 51; LOADL; GADDR 0; LOAD; LSGNEX; CONST 1; LSHL; LADD; STORL"},
      {"fp1 = fp1 - 3", "GADDR 51; GADDR 51; LOADL; CONSTL 6; LSUB; STORL"},
      {"fp1 = 2 + fp2", "GADDR 51; CONSTL 4; GADDR 55; LOADL; LADD; STORL"},
      {"fp1 = a + fp2",
       "GADDR 51; GADDR 0; LOAD; LSGNEX; CONST 1; LSHL; GADDR 55; LOADL; LADD; STORL"},
      {"l = fp1 - fp2", "GADDR 34; GADDR 51; LOADL; GADDR 55; LOADL; LSUB; CONST 1; LSAR; STORL"},
      // Folding an address into one instruction keeps the side effects.
      {"q = (f(), arr) + 2",
       "GADDR 12; LIFT; PRE 2; CADDR 256; CALL; POST; DROP; GADDR 14; CONST 4; ADD; STOR"},
      {"q = 2 + (f(), arr)",
       "GADDR 12; CONST 4; LIFT; PRE 2; CADDR 256; CALL; POST; DROP; GADDR 14; ADD; STOR"},
  };
  for (const CodeCase& c : cases) ExpectCode(c.source, c.code);
}

// The DUP leaves a copy of the left value as the result when the jump is taken; when it is not,
// DROP removes that copy before the right operand is computed. A long is first compared with 0,
// which gives the jump a one-word condition. A constant 0 on the right makes the result known, so
// a plain left operand vanishes, whereas f() must still be called and its value dropped.
TEST_F(Binary, LogicalOperators) {
  const CodeCase cases[] = {
      {"x = a || b", "GADDR 4; GADDR 0; LOAD; DUP; JMPT 5; DROP; GADDR 2; LOAD; STOR"},
      {"x = a && b && y",
       "GADDR 4; GADDR 0; LOAD; DUP; JMPF 5; DROP; GADDR 2; LOAD; DUP; JMPF 5; DROP; GADDR 6; "
       "LOAD; STOR"},
      {"x = a && 1", "GADDR 4; GADDR 0; LOAD; STOR"},
      {"x = 1 && a", "GADDR 4; GADDR 0; LOAD; STOR"},
      {"x = l && a",
       "GADDR 4; GADDR 34; LOADL; CONSTL 0; LNE; DUP; JMPF 5; DROP; GADDR 0; "
       "LOAD; STOR"},
      {"x = a && 0", "GADDR 4; CONST 0; STOR"},
      {"x = f() && 0",
       "GADDR 4; LIFT; PRE 2; CADDR 256; CALL; POST; DUP; JMPF 4; DROP; CONST 0; DROP; CONST 0; "
       "STOR"},
      {"x = p || arr", "GADDR 4; GADDR 10; LOAD; DUP; JMPT 4; DROP; GADDR 14; STOR"},
      // Statements whose value is not used still short-circuit.
      {"a && f()", "GADDR 0; LOAD; DUP; JMPF 10; DROP; LIFT; PRE 2; CADDR 256; CALL; POST; DROP"},
      {"a || b", ""},
  };
  for (const CodeCase& c : cases) ExpectCode(c.source, c.code);
}

// In the nested case the inner result is widened once, where its two paths meet: the inner JMP 4
// passes GADDR 4 (3 bytes) and LOAD (1) and lands on LSGNEX, so the constant 1 and x both go
// through it. The outer JMPF 21 has to count that added byte as well. When the value is unused, an
// operand without effects gives no code, which leaves JMP 0 after the call.
TEST_F(Binary, Conditional) {
  const CodeCase cases[] = {
      {"x = 1 ? a : b", "GADDR 4; GADDR 0; LOAD; STOR"},
      {"x = 0 ? a : b", "GADDR 4; GADDR 2; LOAD; STOR"},
      // The true value's conversion goes before the jump to the end; the
      // jump over the true operand still reaches the false one.
      {"l = a ? x : l",
       "GADDR 34; GADDR 0; LOAD; JMPF 8; GADDR 4; LOAD; LSGNEX; JMP 4; GADDR 34; LOADL; STORL"},
      // The result has the common width: no second conversion to long.
      {"l = a ? l : x",
       "GADDR 34; GADDR 0; LOAD; JMPF 7; GADDR 34; LOADL; JMP 5; GADDR 4; LOAD; LSGNEX; STORL"},
      {"l = a ? b ? 1 : x : l",
       "GADDR 34; GADDR 0; LOAD; JMPF 21; GADDR 2; LOAD; JMPF 6; CONST 1; JMP 4; GADDR 4; "
       "LOAD; LSGNEX; JMP 4; GADDR 34; LOADL; STORL"},
      {"x = a ? c : b",
       "GADDR 4; GADDR 0; LOAD; JMPF 8; GADDR 42; LOADB; SGNEX; JMP 4; GADDR 2; "
       "LOAD; STOR"},
      {"a ? f() : b", "GADDR 0; LOAD; JMPF 13; LIFT; PRE 2; CADDR 256; CALL; POST; DROP; JMP 0"},
      {"a ? x : b", ""},
      // Structures are loaded whole on both paths; no conversion.
      {"s3 = a ? s3 : s3",
       "GADDR 59; GADDR 0; LOAD; JMPF 9; GADDR 59; LOADN 3; JMP 6; GADDR 59; "
       "LOADN 3; STORN 3"},
      {"p = a ? p : q",
       "GADDR 10; GADDR 0; LOAD; JMPF 7; GADDR 10; LOAD; JMP 4; GADDR 12; LOAD; "
       "STOR"},
  };
  for (const CodeCase& c : cases) ExpectCode(c.source, c.code);
}

// A compound assignment computes the object's address once and duplicates it, one copy for the
// load and one for the store. The operation runs in the common type and the result is cut back
// before the store: c += 3 adds as int and then truncates, and u *= 256UL shifts in 32 bits and
// then takes LTRUNC. Where the operation changes nothing, as in x *= 1, the address is dropped
// without a load or a store.
TEST_F(Binary, AssignmentsAndComma) {
  const CodeCase cases[] = {
      {"x = y = 5", "GADDR 4; GADDR 6; DUP; CONST 5; STOR; LOAD; STOR"},
      {"c = 5", "GADDR 42; CONSTB 5; STORB"},
      {"l = 5", "GADDR 34; CONSTL 5; STORL"},
      {"c = a", "GADDR 42; GADDR 0; LOAD; TRUNC; STORB"},
      {"x = (a, b)", "GADDR 4; GADDR 2; LOAD; STOR"},
      {"x = (f(), b)", "GADDR 4; LIFT; PRE 2; CADDR 256; CALL; POST; DROP; GADDR 2; LOAD; STOR"},
      {"c += 3", "GADDR 42; DUP; LOADB; SGNEX; CONST 3; ADD; TRUNC; STORB"},
      {"l -= a", "GADDR 34; DUP; LOADL; GADDR 0; LOAD; LSGNEX; LSUB; STORL"},
      {"x <<= l", "GADDR 4; DUP; LOAD; GADDR 34; LOADL; LTRUNC; SHL; STOR"},
      {"u >>= 2", "GADDR 8; DUP; LOAD; CONST 2; SHR; STOR"},
      {"x *= 0", "GADDR 4; CONST 0; STOR"},
      {"x *= 1", "GADDR 4; DROP"},
      {"x /= 1", "GADDR 4; DROP"},
      {"x %= 1", "GADDR 4; CONST 0; STOR"},
      {"u *= 4", "GADDR 8; DUP; LOAD; CONST 2; SHL; STOR"},
      {"u /= 4", "GADDR 8; DUP; LOAD; CONST 2; SHR; STOR"},
      {"u %= 4", "GADDR 8; DUP; LOAD; CONST 3; AND; STOR"},
      {"a *= 4", "GADDR 0; DUP; LOAD; CONST 4; MUL; STOR"},
      {"u *= 256UL", "GADDR 8; DUP; LOAD; LZFILL; CONST 8; LSHL; LTRUNC; STOR"},
      {"p += 2", "GADDR 10; DUP; LOAD; CONST 2; CONST 1; SHL; ADD; STOR"},
      {"s3p -= a", "GADDR 43; DUP; LOAD; GADDR 0; LOAD; CONST 3; MULU; SUB; STOR"},
      {"vp += a", "GADDR 49; DUP; LOAD; GADDR 0; LOAD; ADD; STOR"},
      {"fp1 += a", "GADDR 51; DUP; LOADL; GADDR 0; LOAD; LSGNEX; CONST 1; LSHL; LADD; STORL"},
      {"s3 = s3", "GADDR 59; GADDR 59; LOADN 3; STORN 3"},
  };
  for (const CodeCase& c : cases) ExpectCode(c.source, c.code);

  // With the value needed, the object's address stays as the result.
  gen().Truncate(0);
  StackValue v = Compile("x *= 1", true);
  EXPECT_TRUE(v.IsLValue());
  // The DUP makes the copy meant for the operation, and the DROP discards it because multiplying
  // by 1 needs none; the first address remains.
  EXPECT_EQ(Code(), "GADDR 4; DUP; DROP");
  gen().Truncate(0);
  v = Compile("x += a", true);
  EXPECT_TRUE(v.IsLValue());
  // Three copies of the address are needed here: LOAD consumes one, STOR another, and the third is
  // the result.
  EXPECT_EQ(Code(), "GADDR 4; DUP; DUP; LOAD; GADDR 0; LOAD; ADD; STOR");
}

// This calls the production directly to see its side-effect flag. The flag must be true because of
// f(), although the last operand b has no effect of its own. The unused a gives no code, the
// result of f() is dropped, and b stays an address that has not been loaded yet.
TEST_F(Binary, CommaWithValueDiscardsOperands) {
  gen().Truncate(0);
  Source("a, f(), b");
  StackValue v;
  bool sideEffects = false;
  p().Expr(v, true, sideEffects);
  EXPECT_TRUE(sideEffects);
  EXPECT_TRUE(v.IsLValue());
  EXPECT_EQ(Code(), "LIFT; PRE 2; CADDR 256; CALL; POST; DROP; GADDR 2");
}

// The column is part of what is tested. Some errors are placed at the operator, as for arr = 1 at
// column 5, and others at the operand, as for x = p * 2, where column 5 is p. Number literals
// appear as 'const int' in the messages because that is their type.
TEST_F(Binary, Diagnostics) {
  const PlacedDiagnosticCase cases[] = {
      {"arr = 1", 5, "error E012 -- illegal left side in the assignment: 'arr' from 'int [10]'"},
      {"s3 += 1", 4, "error E012 -- illegal left side in the assignment: 's3' from 'struct T '"},
      {"p *= 2", 6, "error E013 -- illegal operation with pointers: 'int *' and 'const int'"},
      {"fnp += 1", 8,
       "error E013 -- illegal operation with pointers: 'int (*)(void)' and 'const int'"},
      {"x = fnp < p", 11, "error E017 -- illegal comparison: 'int (*)(void)' and 'int *'"},
      {"x = p + q", 9, "error E030 -- illegal sum expression: 'int *' and 'int *'"},
      {"x = a - p", 9, "error E030 -- illegal sum expression: 'int' and 'int *'"},
      {"x = fnp + 1", 11, "error E030 -- illegal sum expression: 'int (*)(void)' and 'const int'"},
      {"x = s3 + 1", 5, "error E032 -- integer or pointer required: found 'struct T '"},
      {"x = a < s3", 9, "error E032 -- integer or pointer required: found 'struct T '"},
      {"x = s3 && a", 5, "error E032 -- integer or pointer required: found 'struct T '"},
      {"x = s3 ? 1 : 2", 8, "error E032 -- integer or pointer required: found 'struct T '"},
      {"x = p * 2", 5, "error E033 -- integer required: found 'int *'"},
      {"x = a | p", 9, "error E033 -- integer required: found 'int *'"},
      {"cx = 1", 1, "error E035 -- invalid assignment to constant left-value: 'cx'"},
      {"1 = x", 1, "error E036 -- left-value required: '1'"},
      {"x = p - cp", 9, "error E041 -- operands must point to same type: 'int *' and 'char *'"},
      {"p = s3", 5, "error E060 -- type mismatch, expected 'int *', found 'struct T '"},
      {"x = a ? p : s3", 13, "error E060 -- type mismatch, expected 'int *', found 'struct T '"},
      {"x = p < s3p", 9, "error E060 -- type mismatch, expected 'int *', found 'struct T *'"},
      {"p += p", 6, "error E060 -- type mismatch, expected 'int *', found 'int *'"},
      // The load of a far left operand would stand at the right operand.
      {"*fp1 += 2", 9, "error E065 -- illegal use of 'far' object"},
      {"*fp2 <<=  a", 11, "error E065 -- illegal use of 'far' object"},
      {"x = ;", 5, "syntax error S092 -- invalid assignment"},
      {"x = a ? : b", 9, "syntax error S093 -- invalid conditional expression"},
      {"a b = 1", 3, "syntax error S091 -- invalid assignment operator"},
  };
  for (const PlacedDiagnosticCase& c : cases) {
    // Clears what the previous source left in the generator, so that each case starts from empty
    // code.
    gen().Truncate(0);
    std::string out = Failure(c.source);
    // The complete output is compared, so a second diagnostic after the expected one fails the
    // case too.
    EXPECT_EQ(out, At(c.column, c.message)) << c.source;
  }
}

// The constant 0 is the null pointer and may be assigned to a pointer or compared with one
// silently; 5 may not. The column is that of the integer, not of the operator.
TEST_F(Binary, IntegerAsPointerWarnings) {
  const char* w002 = "warning W002 -- integer value used as pointer";
  std::string out = Warnings("p = 5");
  EXPECT_EQ(out, At(5, w002));
  EXPECT_EQ(Warnings("p = 0"), "");
  out = Warnings("x = p == 5");
  EXPECT_EQ(out, At(10, w002));
  EXPECT_EQ(Warnings("x = p != 0"), "");
}

// The int is widened on its own path, whichever side of the colon it stands on. The four outputs
// are -2 + 3 = 1, 100000 / 1000 = 100, 100000 >> 8 = 390 and -2 + 5 = 3.
TEST(BinaryRuns, ConditionalResultHasTheCommonWidth) {
  EXPECT_EQ(
      testing_support::RunPutProgram("long big; int small;"
                                     "int main(void) { int c = 1; long r; small = -2; big = 100000;"
                                     "  r = c ? small : big; put((int)(r + 3));"
                                     "  r = !c ? small : big; put((int)(r / 1000));"
                                     "  r = c ? big : small; put((int)(r >> 8));"
                                     "  put((int)((!c ? big : small) + 5)); return 0; }"),
      "1 100 390 3 ");
}

// 300 * 256 is 76800, that is 1 * 65536 + 11264, so the high word printed first shows whether the
// shift ran in 32 bits; a 16-bit shift would give 0 there. Likewise 70000 % 65536 is 4464 with a
// mask of 32 bits. The last two values come from the compound forms: 300 * 4 = 1200 and 1200 % 64
// = 48.
TEST(BinaryRuns, PowerOfTwoReductionsWorkInTheCommonWidth) {
  EXPECT_EQ(testing_support::RunPutProgram(
                "int main(void) { unsigned int u = 300; unsigned long ul;"
                "  ul = u * 256UL; put((int)(ul >> 16)); put((int)ul);"
                "  ul = u / 4UL; put((int)ul); ul = 70000; put((int)(ul % 65536UL));"
                "  u *= 4; put(u); u %= 64; put(u); return 0; }"),
            "1 11264 75 4464 1200 48 ");
}

// The output shows a word as unsigned, so a distance of -3 elements reads 65533, both for int (-6
// bytes / 2) and for struct T (-9 bytes / 3). The final 2 proves that adding a constant to a
// returned pointer, from either side, calls hit() once per expression.
TEST(BinaryRuns, AddressArithmetic) {
  EXPECT_EQ(testing_support::RunPutProgram(
                "struct T { char c; int i; } ts[4]; int arr[5]; char buf[4];"
                "int calls; int *hit(void) { calls++; return arr; }"
                "int main(void) { void *v = buf; struct T *a = &ts[3];"
                "  v = v + 2; *(char *)v = 9; put(buf[2]);"
                "  put(&arr[1] - &arr[4]); put(a - ts); put(ts - a);"
                "  arr[3] = 42; put(*(hit() + 3)); put(*(3 + hit())); put(calls); return 0; }"),
            "9 65533 3 65533 42 42 2 ");
}

// The first count is 2: f() runs for a && f() once a is 1, and for 0 || f(), but not in the other
// two statements. The char wraps at 120 + 10 = 130 to -126, printed as 65410. The call in the
// comma expression raises the count to 3 although its value is discarded.
TEST(BinaryRuns, ShortCircuitStatementsAndCompoundAssignments) {
  EXPECT_EQ(testing_support::RunPutProgram(
                "int calls; int f(void) { calls++; return 1; }"
                "int main(void) { int a = 0; char c = 120; long l = 5;"
                "  a && f(); a = 1; a && f(); 0 || f(); a || f(); put(calls);"
                "  c += 10; put(c); l <<= 16; put((int)(l >> 16)); a = 7; a %= 4; put(a);"
                "  a = (f(), 3) * 2; put(a); put(calls); return 0; }"),
            "2 65410 5 3 6 3 ");
}

// A conditional between a signed and an unsigned operand of one width has
// their common type whichever operand is chosen: it widens, divides,
// compares and negates as that type.
struct IntegerKind {
  // The C spelling, pasted into the generated program as a declaration and also used to form the
  // test's name.
  const char* name;
  // Bytes on the VM, where int is as wide as short; InCommonType derives the common width from it.
  int size;
  bool isSigned;
  int64_t value;  // of the unsigned kinds; the signed ones take -3 and 3 in turn
};

// Exactly one of the two must be signed, since MixedPairProgram takes the one that is not signed
// as the unsigned operand. The order matters: first becomes the variable a, the value chosen when
// the condition is true.
struct MixedPair {
  IntegerKind first, second;
};

// GoogleTest finds this function through the namespace of MixedPair and uses it to show the
// parameter in its messages.
void PrintTo(const MixedPair& pair, std::ostream* out) {
  *out << pair.first.name << " or " << pair.second.name;
}

// The value v of an operand in the common type of the pair, as a number.
int64_t InCommonType(const MixedPair& pair, int64_t v) {
  // Both char kinds fit in a 16-bit int and are promoted to it, so this pair is signed in spite of
  // the unsigned member. In the wider pairs an unsigned member makes the common type unsigned.
  const bool bothChars = pair.first.size == 1 && pair.second.size == 1;
  const bool isSigned = bothChars || (pair.first.isSigned && pair.second.isSigned);
  const int bits = pair.first.size == 4 || pair.second.size == 4 ? 32 : 16;
  // The 64-bit one keeps the shift defined when bits is 32.
  const uint64_t mask = (uint64_t{1} << bits) - 1;
  uint64_t raw = static_cast<uint64_t>(v) & mask;
  // With the sign bit set, the number is the raw pattern less 2 to the power of bits. For 16 bits,
  // -3 gives the pattern 65533, which becomes -3 again in a signed type and stays 65533 in an
  // unsigned one.
  if (isSigned && (raw >> (bits - 1)) != 0) return static_cast<int64_t>(raw) - (int64_t{1} << bits);
  return static_cast<int64_t>(raw);
}

// What the program below prints for a long: its high and low word.
std::string LongText(int64_t v) {
  // The conversion keeps the low 32 bits, so -3 yields "65535 65533 ", matching the program's two
  // put calls for the high and low word.
  uint32_t w = static_cast<uint32_t>(v);
  return std::to_string(w >> 16) + " " + std::to_string(w & 0xFFFF) + " ";
}

// The loops must follow the order in which the generated program prints: the signed variable is -3
// for the first check() and 3 for the second, and within a check the operand a comes before b.
std::string ExpectedOutput(const MixedPair& pair) {
  std::string out;
  for (int64_t signedValue : {-3, 3}) {
    for (const IntegerKind* chosen : {&pair.first, &pair.second}) {
      // The conversion comes before the arithmetic, because dividing or comparing first would give
      // another result: -3 chosen against an unsigned int is 65533, whose half is 32766, not -1.
      const int64_t v = InCommonType(pair, chosen->isSigned ? signedValue : chosen->value);
      out += LongText(v) + LongText(InCommonType(pair, v / 2));
      // A true comparison at run time is expected as a word with its bits all set, which prints as
      // 65535.
      out += v > 0 ? "65535 " : "0 ";
      // Negation wraps in the common type: 65533 as unsigned int becomes 3.
      out += LongText(InCommonType(pair, -v));
    }
  }
  return out;
}

std::string MixedPairProgram(const MixedPair& pair) {
  // Both references point into the parameter, so comparing the address of s with that of
  // pair.first tells which variable, a or b, holds the signed operand.
  const IntegerKind& s = pair.first.isSigned ? pair.first : pair.second;
  const char* signedName = &s == &pair.first ? "a" : "b";
  const IntegerKind& u = &s == &pair.first ? pair.second : pair.first;
  const char* unsignedName = &s == &pair.first ? "b" : "a";
  // The program has to stay in step with ExpectedOutput. In check() the loop runs c from 1 to 0,
  // choosing a and then b, and prints the value, its half, the comparison with 0 and the negation.
  // The unsigned variable is set once and keeps its value over both calls.
  return std::string(pair.first.name) + " a; " + pair.second.name + " b; int c;\n" +
         "void show(long v) { put((int)(v >> 16)); put((int)v); }\n"
         "void check(void) { for (c = 1; c >= 0; c--) {"
         " show((long)(c ? a : b)); show((c ? a : b) / 2); put((c ? a : b) > 0);"
         " show((long)-(c ? a : b)); } }\n"
         "int main(void) { " +
         unsignedName + " = " + std::to_string(u.value) + "; " + signedName + " = -3; check(); " +
         signedName + " = 3; check(); return 0; }\n";
}

class ConditionalOfMixedSigns : public ::testing::TestWithParam<MixedPair> {};

// The program text is added to a failure, since the parameter alone does not show what was
// compiled.
TEST_P(ConditionalOfMixedSigns, HasTheCommonTypeOfItsOperands) {
  EXPECT_EQ(testing_support::RunPutProgram(MixedPairProgram(GetParam())),
            ExpectedOutput(GetParam()))
      << MixedPairProgram(GetParam());
}

// The unsigned values have the top bit of their own width set, so an extension with the wrong
// signedness changes the number: 0xB3 is 179, but sign-extended it would be -77. The zeros of the
// signed kinds are placeholders; -3 and 3 are used instead.
std::vector<MixedPair> SameWidthPairs() {
  const IntegerKind c{"char", 1, true, 0}, uc{"unsigned char", 1, false, 0xB3};
  const IntegerKind s{"short", 2, true, 0}, us{"unsigned short", 2, false, 0xB352};
  const IntegerKind i{"int", 2, true, 0}, u{"unsigned int", 2, false, 0xB352};
  const IntegerKind l{"long", 4, true, 0}, ul{"unsigned long", 4, false, 0xB3521234};
  std::vector<MixedPair> pairs;
  for (const MixedPair& p : {MixedPair{c, uc}, MixedPair{s, us}, MixedPair{s, u}, MixedPair{i, us},
                             MixedPair{i, u}, MixedPair{l, ul}}) {
    pairs.push_back(p);
    // The swapped pair puts the unsigned operand on the other side of the colon, since the common
    // type must not depend on which path holds it. The six pairs thus give twelve tests.
    pairs.push_back({p.second, p.first});
  }
  return pairs;
}

INSTANTIATE_TEST_SUITE_P(SameWidth, ConditionalOfMixedSigns, ::testing::ValuesIn(SameWidthPairs()),
                         [](const auto& info) {
                           // Test names may hold letters, digits and underscores and must be
                           // unique within the suite. The spaces in the type names are therefore
                           // replaced, giving for example char_or_unsigned_char, and the swapped
                           // pair gets a name of its own because the order is kept.
                           std::string name =
                               std::string(info.param.first.name) + "_or_" + info.param.second.name;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace Keelo
