// Operands: identifiers, literals and escapes, indexing, members, casts and
// calls, compiled from source text into VM code.
#include <string>

#include "compiler/tests/expression_fixture.h"
#include "compiler/tests/source_fixture.h"

namespace Keelo {
namespace {

// One row of a literal table. The value is compared as the full 32 bits the compiler holds, so a
// negative int is written sign-extended: '\xff' is 0xFFFFFFFF, not 0xFFFF.
struct LiteralCase {
  const char* text;
  int kind;
  uint32_t value;
  // Checked both ways: a row with false fails if the warning appears, just as a row with true
  // fails if it is missing.
  bool overflow;
};

// Globals: int a, x, i; int arr[10]; struct S {int m0, m1;} s, *ps;
// int f(int, long) at code address 256; int g(int) native 12; int h(int, int)
// builtin 3; void v(void); int (*fp)(int); char buf[4].
class Operands : public ExpressionFixture {
 protected:
  // The order of the Global calls is part of the contract. Each takes the next free data address,
  // and the listings below hold those addresses as literal numbers. The last one, buf, takes 34 to
  // 37, so a test that adds its own globals starts at 38; a new global here would shift them.
  void SetUp() override {
    ExpressionFixture::SetUp();
    Global(L"a", MakeInt(true));               // 0
    Global(L"x", MakeInt(true));               // 2
    Global(L"i", MakeInt(true));               // 4
    // Ten two-byte ints fill 6 to 25, which puts s at 26.
    Global(L"arr", Array(MakeInt(true), 10));  // 6
    structType = Struct(L"S", {{L"m0", MakeInt(true)}, {L"m1", MakeInt(true)}});
    Global(L"s", structType);                // 26
    Global(L"ps", MakePointer(structType));  // 30
    fType = FunctionType(MakeInt(true), {MakeInt(true), MakeLong(true)});
    Global(L"fp", MakePointer(FunctionType(MakeInt(true), {MakeInt(true)})));  // 32
    Global(L"buf", Array(MakeChar(true), 4));                                  // 34
    Function(L"f", fType, 256);
    StrongRef<Type> g = FunctionType(MakeInt(true), {MakeInt(true)});
    // The index, not an address, selects the call sequence: a direct call to g ends in SYSCALL 12.
    // The builtin index of h gives SYSOP 3 with no LIFT, PRE or POST around the arguments. Neither
    // has code of its own, hence the address -1.
    g->nativeIndex = 12;
    Function(L"g", g, -1);
    StrongRef<Type> h = FunctionType(MakeInt(true), {MakeInt(true), MakeInt(true)});
    h->builtinIndex = 3;
    Function(L"h", h, -1);
    Function(L"v", FunctionType(MakeVoid(), {}), 300);
  }

  // Compiles a literal: its type and value, and whether the text of the
  // overflow warning was printed; gives the value.
  StackValue ExpectLiteral(const LiteralCase& c, const std::string& overflowWarning) {
    // Drops the code of the previous row, so that each literal starts from an empty buffer.
    gen().Truncate(0);
    std::string warnings;
    StackValue v = CompileCapturing(c.text, warnings);
    EXPECT_EQ(v.type->kind, c.kind) << c.text;
    EXPECT_EQ(v.value, c.value) << c.text;
    EXPECT_EQ(warnings.find(overflowWarning) != std::string::npos, c.overflow)
        << c.text << warnings;
    return v;
  }

  StrongRef<Type> structType, fType;
};

// An operand, whether its value is wanted, and the listing of its code.
struct OperandCase {
  const char* source;
  // With false the operand is compiled for its effects alone: a plain address leaves no code at
  // all, a call stays and its result is dropped.
  bool needValue;
  const char* code;
};

// An assignment pushes the target address first, then the value, then stores. Constant offsets are
// already added in: arr[3] is 6 + 3 * 2 = 12 and s.m1 is 26 + 2 = 28. A call that returns int
// reserves its result with LIFT before PRE, and a call through fp loads the target after the
// arguments.
TEST_F(Operands, WorkedExamples) {
  const OperandCase cases[] = {
      {"x = f(a, 1)", false,
       "GADDR 2; LIFT; PRE 2; GADDR 0; LOAD; CONSTL 1; CADDR 256; CALL; POST; STOR"},
      {"x = g(a)", false, "GADDR 2; LIFT; PRE 2; GADDR 0; LOAD; SYSCALL 12; POST; STOR"},
      {"x = h(a, i)", false, "GADDR 2; GADDR 0; LOAD; GADDR 4; LOAD; SYSOP 3; STOR"},
      {"x = arr[3]", false, "GADDR 2; GADDR 12; LOAD; STOR"},
      {"x = arr[i]", false, "GADDR 2; GADDR 6; GADDR 4; LOAD; CONST 1; SHL; ADD; LOAD; STOR"},
      {"x = s.m1", false, "GADDR 2; GADDR 28; LOAD; STOR"},
      {"x = ps->m1", false, "GADDR 2; GADDR 30; LOAD; CONST 2; ADD; LOAD; STOR"},
      {"f(1, 2)", false, "LIFT; PRE 2; CONST 1; CONSTL 2; CADDR 256; CALL; POST; DROP"},
      {"x = fp(a)", false, "GADDR 2; LIFT; PRE 2; GADDR 0; LOAD; GADDR 32; LOAD; CALL; POST; STOR"},
  };
  for (const OperandCase& c : cases) ExpectCode(c.source, c.code, c.needValue);
}

// A constant index or member offset is folded into the GADDR where it can be. A negative one is
// added at run time modulo 65536: arr[-1] adds -2, written 65534. Behind a comma expression the
// offset is also added separately, and the call on the left of the comma must survive even if the
// address itself is dropped.
TEST_F(Operands, AddressesCollapseIntoOneInstruction) {
  const OperandCase cases[] = {
      {"arr[0]", true, "GADDR 6"},
      {"s.m0", true, "GADDR 26"},
      {"arr[-1]", true, "GADDR 6; CONST 65534; ADD"},
      {"buf[i]", true, "GADDR 34; GADDR 4; LOAD; ADD"},
      {"ps->m0", true, "GADDR 30; LOAD"},
      {"(f(1, 2), arr)[2]", true,
       "LIFT; PRE 2; CONST 1; CONSTL 2; CADDR 256; CALL; POST; DROP; GADDR 6; CONST 4; ADD"},
      {"arr[(f(1, 2), 2)]", true,
       "GADDR 6; LIFT; PRE 2; CONST 1; CONSTL 2; CADDR 256; CALL; POST; DROP; CONST 2; DROP; "
       "CONST 4; ADD"},
      {"arr[3]", false, ""},
      {"arr[f(1, 2)]", false,
       "GADDR 6; LIFT; PRE 2; CONST 1; CONSTL 2; CADDR 256; CALL; POST; CONST 1; SHL; ADD; DROP"},
  };
  for (const OperandCase& c : cases) ExpectCode(c.source, c.code, c.needValue);
}

TEST_F(Operands, IndexScalingByElementSize) {
  // Three bytes, as the int follows the char without padding. So t3[2].w is 38 + 2 * 3 + 1 = 45,
  // and a variable index needs MULU by 3, where an int element gets by with a shift.
  StrongRef<Type> three = Struct(L"T3", {{L"b", MakeChar(true)}, {L"w", MakeInt(true)}});
  Global(L"t3", Array(three, 4));             // 38
  Global(L"vp", MakePointer(MakeVoid()));     // 50
  Global(L"ip", MakePointer(MakeInt(true)));  // 52
  const OperandCase cases[] = {
      {"t3[i]", true, "GADDR 38; GADDR 4; LOAD; CONST 3; MULU; ADD"},
      {"t3[2].w", true, "GADDR 45"},
      {"ip[i]", true, "GADDR 52; LOAD; GADDR 4; LOAD; CONST 1; SHL; ADD"},
      {"ip[1]", true, "GADDR 52; LOAD; CONST 2; ADD"},
  };
  for (const OperandCase& c : cases) ExpectCode(c.source, c.code, c.needValue);
}

// Far addresses take 4 bytes, so an int index is sign-extended to 32 bits before it is scaled and
// added with LADD. A near address becomes far by pushing the word 24 after it, which lets STORL
// store both words.
TEST_F(Operands, FarAddressesComputeIn32Bits) {
  // A copy is marked far because s and ps were declared with structType itself and have to stay
  // near.
  StrongRef<Type> farStruct = Clone(structType);
  farStruct->isFar = true;
  Global(L"fps", MakePointer(farStruct));  // 38, a 4-byte far pointer
  StrongRef<Type> farInt = MakeInt(true);
  farInt->isFar = true;
  Global(L"fip", MakePointer(farInt));  // 42
  Global(L"q", MakePointer(farInt));    // 46
  const OperandCase cases[] = {
      {"q = &fps->m1", false, "GADDR 46; GADDR 38; LOADL; CONSTL 2; LADD; STORL"},
      {"q = &fip[i]", false,
       "GADDR 46; GADDR 42; LOADL; GADDR 4; LOAD; LSGNEX; CONST 1; LSHL; LADD; STORL"},
      {"q = &fip[3]", false, "GADDR 46; GADDR 42; LOADL; CONSTL 6; LADD; STORL"},
      {"q = (far int *)&x", false, "GADDR 46; GADDR 2; CONST 24; STORL"},
      {"q = &((far int *)&x)[1]", false, "GADDR 46; GADDR 2; CONST 24; CONSTL 2; LADD; STORL"},
  };
  for (const OperandCase& c : cases) ExpectCode(c.source, c.code, c.needValue);
  // Only the address of a far member may be computed; reading its value is an error.
  EXPECT_NE(Failure("x = fps->m1").find("error E065 -- illegal use of 'far' object"),
            std::string::npos);
}

// A constant is converted at compile time: 300 becomes 300 - 256 = 44. For a variable each
// conversion is emitted, so going to long and back leaves both LSGNEX and LTRUNC in the code.
TEST_F(Operands, CastsConvertAndFold) {
  const OperandCase cases[] = {
      {"x = (char)300", false, "GADDR 2; CONST 44; STOR"},
      {"(void)f(1, 2)", false, "LIFT; PRE 2; CONST 1; CONSTL 2; CADDR 256; CALL; POST; DROP"},
      {"x = (int)(long)a", false, "GADDR 2; GADDR 0; LOAD; LSGNEX; LTRUNC; STOR"},
      {"x = (unsigned char)a", false, "GADDR 2; GADDR 0; LOAD; TRUNC; ZFILL; STOR"},
  };
  for (const OperandCase& c : cases) ExpectCode(c.source, c.code, c.needValue);
  // The fold must also cut the value to the width of its type: -1 as unsigned int is 0xFFFF, with
  // the upper 16 bits clear.
  gen().Truncate(0);
  StackValue v = Compile("(unsigned int)-1", true);
  EXPECT_TRUE(v.IsFilled());
  EXPECT_EQ(v.value, 0xFFFFu);
  EXPECT_EQ(v.type->kind, TK_UINT);
}

// An argument with a matching parameter is converted to its type: the int a is widened by LSGNEX
// for the long parameter of f. Arguments under the ellipsis keep their own width, so 5L goes out
// as CONSTL. Calls to void functions have PRE 0 and neither LIFT nor DROP.
TEST_F(Operands, CallArguments) {
  StrongRef<Type> variadic = FunctionType(MakeInt(true), {MakeInt(true)});
  // The ellipsis is a parameter of its own kind, linked behind the last named one.
  variadic->params->next = MakeParam(MakeType(TK_ELLIPSIS));
  Function(L"pr", variadic, 400);
  StrongRef<Type> takesStruct = FunctionType(MakeVoid(), {structType});
  Function(L"ts", takesStruct, 410);
  // Const on the argument must not count as a mismatch with the plain struct parameter. The four
  // bytes of the struct are passed by value with one LOADL.
  StrongRef<Type> constStruct = Clone(structType);
  constStruct->isConst = true;
  Global(L"cs", constStruct);  // 38
  const OperandCase cases[] = {
      {"pr(1, 'c', 5L)", false,
       "LIFT; PRE 2; CONST 1; CONST 99; CONSTL 5; CADDR 400; CALL; POST; DROP"},
      {"v()", false, "PRE 0; CADDR 300; CALL; POST"},
      {"ts(cs)", false, "PRE 0; GADDR 38; LOADL; CADDR 410; CALL; POST"},
      {"x = f((char)1, a)", false,
       "GADDR 2; LIFT; PRE 2; CONST 1; GADDR 0; LOAD; LSGNEX; CADDR 256; CALL; POST; STOR"},
  };
  for (const OperandCase& c : cases) ExpectCode(c.source, c.code, c.needValue);
}

// An empty argument list is reported as a mismatch with 'void' (E006), whereas a list that merely
// stops early gives E055. Literals have const types, hence 'const int' for the 1 passed to v, and
// a struct's name is printed with a space after it.
TEST_F(Operands, Diagnostics) {
  const DiagnosticCase cases[] = {
      {"x = s.m2", "error E005 -- field not defined: 'm2'"},
      {"f()", "error E006 -- function arguments mismatch, expected 'int', found 'void'"},
      {"v(1)", "error E006 -- function arguments mismatch, expected 'void', found 'const int'"},
      {"f(s, 1)", "error E006 -- function arguments mismatch, expected 'int', found 'struct S '"},
      {"x = (int)s", "error E015 -- illegal cast, expected 'int', found 'struct S '"},
      {"x = f(1, 2).m0", "error E036 -- left-value required: 'int'"},
      {"x = a(1)", "error E039 -- symbol is not a function: 'a'"},
      {"x = a->m0", "error E044 -- pointer required: found 'int'"},
      {"x = arr[1].m0", "error E047 -- struct (or union) required: found 'int'"},
      {"x = zz", "error E049 -- symbol 'zz' not defined"},
      {"x = f(1)", "error E055 -- too few arguments"},
      {"x = f(1, 2, 3)", "error E056 -- too many arguments"},
      {"x = arr[s]", "error E033 -- integer required: found 'struct S '"},
      {"x = a[1]", "error E043 -- pointer (or array) required: found 'int'"},
      {"x = ''", "error E016 -- illegal character: ''"},
      {"x = 'abcde'", "error E016 -- illegal character: 'abcde'"},
      {"x = \"ab\\x\"", "error E053 -- illegal escape sequence"},
      {"x = -)", "syntax error S094 -- invalid expression"},
  };
  for (const DiagnosticCase& c : cases) ExpectFailureMentions(c);
}

// These mismatches only warn and the call still compiles. The constant 0 is accepted silently as a
// null pointer, while 5 is not.
TEST_F(Operands, PointerArgumentWarnings) {
  StrongRef<Type> takesPtr = FunctionType(MakeVoid(), {MakePointer(MakeInt(true))});
  Function(L"tp", takesPtr, 420);
  EXPECT_EQ(Warnings("tp(0)"), "");
  EXPECT_NE(Warnings("tp(5)").find("warning W002 -- integer value used as pointer"),
            std::string::npos);
  EXPECT_NE(Warnings("f(ps, 1)").find("warning W001 -- different indirection levels"),
            std::string::npos);
}

// A decimal literal that does not fit int goes to long, but octal and lower-case hex try unsigned
// int first: 32768 is long, 0x8000 unsigned int. A value past 32 bits is held at 0xFFFFFFFF with a
// warning rather than wrapped, as 99999999999 shows.
TEST_F(Operands, NumberLiteralTypes) {
  const LiteralCase cases[] = {
      {"32767", TK_INT, 32767, false},
      {"32768", TK_LONG, 32768, false},
      {"0x8000", TK_UINT, 0x8000, false},
      {"0177777", TK_UINT, 0xFFFF, false},
      {"0X8000", TK_LONG, 0x8000, false},
      {"40000U", TK_UINT, 40000, false},
      {"70000U", TK_ULONG, 70000, false},
      {"5L", TK_LONG, 5, false},
      {"0xFFFFFFFF", TK_ULONG, 0xFFFFFFFF, false},
      {"4294967295", TK_ULONG, 0xFFFFFFFF, false},
      {"4294967295L", TK_ULONG, 0xFFFFFFFF, true},
      {"99999999999", TK_ULONG, 0xFFFFFFFF, true},
      {"0", TK_INT, 0, false},
      {"10ul", TK_ULONG, 10, false},
      {"0x1fL", TK_LONG, 31, false},
      {"0x10000", TK_LONG, 0x10000, false},
  };
  for (const LiteralCase& c : cases) {
    StackValue v = ExpectLiteral(
        c, std::string("warning W005 -- overflow in constant value '") + c.text + "'");
    // The const type of literals is what the argument mismatch messages print.
    EXPECT_TRUE(v.type->isConst) << c.text;
  }
}

// Characters are packed with the first one highest, 'AB' being 0x41 * 256 + 0x42, and a third
// makes the constant long. The last character is sign-extended, so the upper bits of \x80 cover
// the A before it. An octal escape takes more than three digits: \1011 is 521, whose low byte is
// 9.
TEST_F(Operands, CharacterConstants) {
  const LiteralCase cases[] = {
      {"'A'", TK_INT, 65, false},
      {"'AB'", TK_INT, 0x4142, false},
      {"'\\xff'", TK_INT, 0xFFFFFFFF, false},
      {"'ABC'", TK_LONG, 0x414243, false},
      {"'\\101'", TK_INT, 65, false},
      {"'\\1011'", TK_INT, 9, false},
      {"'\\400'", TK_INT, 0, false},
      {"'\\n'", TK_INT, 10, false},
      {"'A\\x80'", TK_INT, 0xFFFFFF80, false},
      {"'\\x123456789'", TK_INT, 0xFFFFFFFF, true},
  };
  for (const LiteralCase& c : cases) ExpectLiteral(c, "warning W005");
  // The table leaves the code of its last row behind, so the buffer is emptied before the listing
  // is compared. The 32-bit value -1 is pushed as the 16-bit word 65535.
  gen().Truncate(0);
  Compile("'\\xff'", true);
  EXPECT_EQ(Code(), "CONST 65535");
}

// Decodes without compiling an expression. Expected strings that hold a null character are built
// with an explicit length, as they would otherwise end at it.
TEST_F(Operands, EscapeDecoding) {
  struct Case {
    const wchar_t* literal;
    std::wstring decoded;
  } cases[] = {
      {L"\"a\\tb\"", L"a\tb"},
      {L"\"\\xg\"", std::wstring(L"\0g", 2)},
      {L"\"\\0\"", std::wstring(L"\0", 1)},
      {L"\"\\a\\b\\f\\v\\r\\\"\\'\\?\\\\\"", L"\a\b\f\v\r\"'?\\"},
      {L"\"\\x41\\x42\"", L"AB"},
  };
  for (const Case& c : cases) {
    int length = 0;
    std::wstring out = p().UnescapeLiteral(c.literal, length);
    EXPECT_EQ(out, c.decoded) << c.literal;
    // The reported length includes the terminator: a, tab, b gives 4.
    EXPECT_EQ(length, static_cast<int>(c.decoded.size()) + 1);
  }
  int length = 0;
  ::testing::internal::CaptureStderr();
  // The text is "ab\" with its quotes, so the backslash has nothing but the closing quote behind
  // it. The message is printed to stderr as well as the exception being thrown.
  EXPECT_THROW(p().UnescapeLiteral(L"\"ab\\\"", length), ErrorException);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("E053"), std::string::npos);
}

// The object's name is the decoded text up to its first null, so both literals find the object
// named ab. The buffer is not emptied between them: the listing shows both uses, and each is
// recorded as a site of the object, with the operand still 0.
TEST_F(Operands, StringLiteralsShareObjectsNamedByTheirText) {
  StackValue first = Compile("\"ab\\0cd\"", true);
  StackValue second = Compile("\"ab\"", true);
  StrongRef<Object> obj = env().FindInScope(env().stringsScope, L"ab");
  ASSERT_EQ(obj->kind, OK_VARIABLE);
  EXPECT_EQ(first.object.get(), obj.get());
  EXPECT_EQ(second.object.get(), obj.get());
  EXPECT_TRUE(IsPointer(first.type));
  EXPECT_FALSE(first.IsLValue());
  EXPECT_EQ(Code(), "GADDR 0; GADDR 0");
  EXPECT_EQ(gen().SitesOf(obj).size(), 2u);
}

TEST_F(Operands, EnumerationConstantsArePushed) {
  StrongRef<Object> red = env().Declare(L"RED", OK_CONSTANT, SC_NONE, -1, MakeInt(true));
  // For a constant the address field carries its value. As a 16-bit int, 70000 becomes 70000 -
  // 65536 = 4464, both in the stack value and in the code.
  red->address = 70000;  // kept at the width of its type
  StackValue v = Compile("RED", true);
  EXPECT_TRUE(v.IsFilled());
  EXPECT_EQ(v.value, ExtendToType(70000, MakeInt(true)));
  EXPECT_EQ(Code(), "CONST 4464");
}

// Whole files: parameters and locals collapse to one PADDR or LADDR, and a
// native function called directly uses SYSCALL while its address is the
// extern stub object native$12, declared once and published.
TEST_F(SourceTest, OperandsInsideFunctions) {
  ASSERT_TRUE(
      Compile("struct P { int x; long y; };\n"
              "int f(int p, struct P q) { int loc[3]; loc[1] = p; q.y = 5; return loc[2]; }"))
      << diagnostics;
  // The parameter p is at 0 and q at 2, so q.y is 2 + 2 = 4. The array loc takes the 6 bytes of
  // ENTER, and its elements 1 and 2 are at 2 and 4.
  EXPECT_EQ(Listing(parser->codeGen->code.data(), parser->codeGen->length),
            "ENTER 6; SPCHK; LADDR 2; PADDR 0; LOAD; STOR; SPCHK; PADDR 4; CONSTL 5; STORL; "
            "SPCHK; LADDR 4; LOAD; VALUE; LEAVE; RET; SPCHK");

  // Empties the buffer so that the next listing holds the code of t alone.
  parser->codeGen->Truncate(0);
  ASSERT_TRUE(
      Compile("int g(int) __attribute__((native(12)));\nint (*h)(int);\n"
              "void t(void) { h = g; h = &g; g(1); h(2); }"))
      << diagnostics;
  // Both g and &g give CADDR with the operand still 0, the direct call needs no address, and the
  // call through h loads the pointer and uses CALL.
  EXPECT_EQ(Listing(parser->codeGen->code.data(), parser->codeGen->length),
            "ENTER 0; SPCHK; GADDR 0; CADDR 0; STOR; SPCHK; GADDR 0; CADDR 0; STOR; SPCHK; "
            "LIFT; PRE 2; CONST 1; SYSCALL 12; POST; DROP; SPCHK; "
            "LIFT; PRE 2; CONST 2; GADDR 0; LOAD; CALL; POST; DROP; LEAVE; RET");
  StrongRef<Object> stub = parser->environment->Find(L"native$12", true);
  ASSERT_EQ(stub->kind, OK_FUNCTION);
  EXPECT_EQ(stub->storage, SC_EXTERN);
  EXPECT_TRUE(parser->environment->publicScope->Lists(stub));
  // One site for each of the two assignments to h; the direct call g(1) adds none.
  EXPECT_EQ(parser->codeGen->SitesOf(stub).size(), 2u);
}

// A far resource array is reached only by its 32-bit address: decayed,
// indexed and passed on without ever being loaded.
TEST_F(SourceTest, FarArraysKeepTheirAddressesFar) {
  // The extern array takes no room among the globals, so q is at 0 and i at 4, behind the 4-byte
  // pointer. Constant offsets go into the FADDR operand: &tbl[2] gives 4 and tbl + 1 gives 2. A
  // variable index is widened and added in 32 bits.
  ASSERT_TRUE(
      Compile("extern far int tbl[10]; far int *q; int i;\n"
              "void f(void) { q = tbl; q = &tbl[i]; q = &tbl[2]; q = tbl + 1; }"))
      << diagnostics;
  EXPECT_EQ(Listing(parser->codeGen->code.data(), parser->codeGen->length),
            "ENTER 0; SPCHK; GADDR 0; FADDR 0; STORL; "
            "SPCHK; GADDR 0; FADDR 0; GADDR 4; LOAD; LSGNEX; CONST 1; LSHL; LADD; STORL; "
            "SPCHK; GADDR 0; FADDR 4; STORL; "
            "SPCHK; GADDR 0; FADDR 2; STORL; LEAVE; RET");
}

}  // namespace
}  // namespace Keelo
