// Code selection: conversions, operand resolution, folding, loads and drops,
// library-function addresses, declarations, and the message texts.
#include <cstdint>
#include <string>

#include "compiler/tests/expression_fixture.h"

namespace Keelo {
namespace {

// Calls the parser's code-selection helpers directly, with operands built by hand, and compares
// the listing of the emitted code and the state left in the StackValues with what is expected.
// Operands come from Push, go through PushAndResolve to get the types an operator needs, and then
// to Fold where two constants should become one. Code collects in gen() from call to call, so a
// test that lists a second case empties it with Truncate(0) first. Failing calls throw
// ErrorException and print to stderr, so they run while stderr is captured.
class CodeSelection : public ExpressionFixture {
 protected:
  // A value of the type on the stack: a constant when filled, else loaded
  // from a fresh global.
  StackValue Push(const StrongRef<Type>& type, bool filled, uint32_t value = 0) {
    // The constant is emitted at the width of its type. The masks matter for negative values,
    // which are held sign-extended to 32 bits: int -7 is 0xFFFFFFF9 as a value but goes out as the
    // word 65529.
    if (filled) {
      StackValue v = MakeConstant(type, value);
      if (type->size == 4)
        gen().EmitOp32(vm::CONSTL, v.value);
      else if (type->size == 1)
        gen().EmitOp8(vm::CONSTB, v.value & 0xFF);
      else
        gen().EmitOp16(vm::CONST, v.value & 0xFFFF);
      return v;
    }
    // The counter gives each loaded operand a name of its own, and so its own storage: an int
    // followed by an unsigned long load from addresses 0 and 2. The address must be on the stack
    // before LoadValue turns it into the contents.
    StrongRef<Object> obj = Global(L"g" + std::to_wstring(globals_++), type);
    p().ToAbsoluteAddress(0, obj);
    StackValue v = MakeLValue(obj);
    p().LoadValue(v);
    return v;
  }

  // Notes the offset at which the next code will be emitted. File, line and column are constant
  // because the operands are not read from a source.
  CodePosition Mark() {
    CodePosition pos;
    pos.offset = gen().length;
    pos.file = L"test.c";
    pos.line = 1;
    pos.column = 1;
    return pos;
  }

  // Two operands and the position of the right one's code.
  struct Resolved {
    StackValue left, right;
    CodePosition pos;
  };

  // Pushes two operands of the types (constants a and b when filled, else
  // loaded from fresh globals) and gives them the types the operator `op`
  // needs.
  Resolved PushAndResolve(int op, const StrongRef<Type>& ta, const StrongRef<Type>& tb,
                          bool filled = false, uint32_t a = 0, uint32_t b = 0) {
    Resolved r;
    r.left = Push(ta, filled, a);
    // The mark has to be taken between the two pushes. A conversion of the left operand must run
    // before the right operand lies on top of it, so Resolve inserts that code here.
    r.pos = Mark();
    r.right = Push(tb, filled, b);
    // A shift does not bring its operands to a common type: a long count must not widen an int on
    // the left. It therefore has a resolver of its own.
    if (op == tkShiftLeft || op == tkShiftRight)
      p().ResolveShift(r.left, r.right, r.pos);
    else
      p().Resolve(r.left, r.right, r.pos);
    return r;
  }

  // Folds `a op b` of two constants as the binary operators do: common type,
  // then ReplaceFilled.
  StackValue Fold(int op, const StrongRef<Type>& ta, uint32_t a, const StrongRef<Type>& tb,
                  uint32_t b) {
    Resolved r = PushAndResolve(op, ta, tb, true, a, b);
    StackValue result;
    // The folded constant replaces the operands' code from offset 0 on, so a test that checks the
    // listing must empty the code before calling Fold.
    p().ReplaceFilled(result, op, 0, r.left, r.right);
    return result;
  }

  int globals_ = 0;
};

// The far flag belongs to the object pointed at, not to the pointer. MakePointer over this type
// gives a 32-bit pointer, and the type by itself describes a far object.
StrongRef<Type> FarChar() {
  StrongRef<Type> c = MakeChar(true);
  c->isFar = true;
  return c;
}

// One conversion of a constant. The value and result are 32-bit images: signed values are
// sign-extended and unsigned ones zero-extended, so int -1 is 0xFFFFFFFF while unsigned int 0xFFFF
// stays 0xFFFF. The code column lists the conversion alone.
struct ConversionCase {
  const char* what;
  StrongRef<Type> (*from)();
  uint32_t value;
  StrongRef<Type> (*to)();
  const char* code;
  uint32_t result;
};

StrongRef<Type> NearPtr() { return MakePointer(MakeInt(true)); }
StrongRef<Type> FarPtr() { return MakePointer(FarChar()); }

TEST_F(CodeSelection, ConversionsEmitTheTableAndKeepConstantsAtTheirWidth) {
  // Near to far pushes 24 (0x18) as the upper word, so 0x100 becomes 0x180100; a char -1 is first
  // sign-extended to 0xFFFF and gives 0x18FFFF. Narrowing keeps the low part and then reads it by
  // the target's sign: long 0x1FF is cut to 0xFF, which is -1 as a char and 255 as an unsigned
  // char. A char reaches 32 bits in two steps, through the 16-bit word.
  const ConversionCase cases[] = {
      {"int -1 to long", Int, 0xFFFFFFFF, Long, "LSGNEX", 0xFFFFFFFF},
      {"unsigned 0xFFFF to long", UInt, 0xFFFF, Long, "LZFILL", 65535},
      {"near pointer to far", NearPtr, 0x100, FarPtr, "CONST 24", 0x180100},
      {"far pointer to near", FarPtr, 0x180100, NearPtr, "LTRUNC", 0x100},
      {"long 0x1FF to char", Long, 0x1FF, Char, "LTRUNC; TRUNC", 0xFFFFFFFF},
      {"long 0x1FF to unsigned char", Long, 0x1FF, UChar, "LTRUNC; TRUNC", 255},
      {"int to unsigned int", Int, 5, UInt, "", 5},
      {"int -1 to unsigned int is 0xFFFF", Int, 0xFFFFFFFF, UInt, "", 0xFFFF},
      {"int to near pointer", Int, 7, NearPtr, "", 7},
      {"char -1 to far pointer", Char, 0xFFFFFFFF, FarPtr, "SGNEX; CONST 24", 0x18FFFF},
      {"unsigned char 200 to long", UChar, 200, Long, "ZFILL; LZFILL", 200},
      {"char -2 to unsigned long", Char, 0xFFFFFFFE, ULong, "SGNEX; LSGNEX", 0xFFFFFFFE},
      {"near pointer to long", NearPtr, 0x10, Long, "CONST 24", 0x180010},
      {"int 0x1FF to char", Int, 0x1FF, Char, "TRUNC", 0xFFFFFFFF},
      {"unsigned long to int", ULong, 0x12348000, Int, "LTRUNC", 0xFFFF8000},
  };
  for (const ConversionCase& c : cases) {
    // Without this the listing would still hold the conversions of earlier rows. MakeConstant
    // emits nothing, so a row that needs no conversion expects an empty listing.
    gen().Truncate(0);
    StackValue v = MakeConstant(c.from(), c.value);
    p().PushSureConversion(v, c.to());
    EXPECT_EQ(Code(), c.code) << c.what;
    EXPECT_EQ(v.value, c.result) << c.what;
    EXPECT_EQ(v.type->kind, c.to()->kind) << c.what;
  }
}

TEST_F(CodeSelection, ConvertingAValueToItsOwnTypeDoesNothing) {
  StrongRef<Type> t = Int();
  StackValue v = MakeConstant(t, 3);
  p().PushSureConversion(v, t);
  EXPECT_EQ(Code(), "");
  EXPECT_EQ(v.type, t);
}

TEST_F(CodeSelection, RecordsThatDifferOnlyInConstNeedNoConversion) {
  StrongRef<Type> s = Struct(L"S", {{L"m0", Int()}, {L"m1", Int()}});
  // The clone is a separate record with the same layout. Moving between the two costs no code, but
  // the value must leave with s itself as its type.
  StrongRef<Type> cs = Clone(s);
  cs->isConst = true;
  StackValue v(cs);
  p().PushSureConversion(v, s);
  EXPECT_EQ(Code(), "");
  EXPECT_EQ(v.type, s);
}

TEST_F(CodeSelection, SecondFormInsertsTheConversionAtThePosition) {
  // The left operand takes four bytes, GADDR with its 16-bit address and then LOAD, so the mark
  // stands at 4. Widening the int inserts LSGNEX there, and the mark moves on to 5 to keep
  // pointing at the right operand's first byte.
  Resolved r = PushAndResolve(tkPlus, Int(), ULong());
  EXPECT_EQ(Code(), "GADDR 0; LOAD; LSGNEX; GADDR 2; LOADL");
  EXPECT_EQ(r.left.type->kind, TK_ULONG);
  EXPECT_EQ(r.right.type->kind, TK_ULONG);
  EXPECT_EQ(r.pos.offset, 5);
}

// Types narrower than int are promoted to int first. Pointers take part as unsigned numbers of
// their width, near as unsigned int and far as unsigned long. A long with an unsigned int gives
// unsigned long, although a long could hold both values.
TEST_F(CodeSelection, ResolveGivesTheCommonType) {
  struct Case {
    StrongRef<Type> (*left)();
    StrongRef<Type> (*right)();
    int kind;
  } cases[] = {
      {Char, Char, TK_INT},   {UChar, UChar, TK_INT},      {Char, UInt, TK_UINT},
      {Int, ULong, TK_ULONG}, {NearPtr, NearPtr, TK_UINT}, {Long, Int, TK_LONG},
      {Long, UInt, TK_ULONG}, {Int, Int, TK_INT},          {FarPtr, Int, TK_ULONG},
  };
  for (const Case& c : cases) {
    gen().Truncate(0);
    Resolved r = PushAndResolve(tkPlus, c.left(), c.right());
    EXPECT_EQ(r.left.type->kind, c.kind);
    EXPECT_EQ(r.right.type->kind, c.kind);
  }
}

TEST_F(CodeSelection, ShiftKeepsTheLeftTypeAndMakesTheCountAnInt) {
  Resolved r = PushAndResolve(tkShiftLeft, Int(), Long());
  EXPECT_EQ(Code(), "GADDR 0; LOAD; GADDR 2; LOADL; LTRUNC");
  EXPECT_EQ(r.left.type->kind, TK_INT);

  // The char is promoted before the shift, so the result is an int. This code lands behind the
  // code listed above, which does no harm because just the folded value is checked.
  StackValue folded = Fold(tkShiftRight, Char(), 0xFFFFFFFE, Int(), 1);
  EXPECT_TRUE(folded.IsFilled());
  EXPECT_EQ(folded.value, 0xFFFFFFFFu);  // arithmetic: -2 >> 1 is -1
  EXPECT_EQ(folded.type->kind, TK_INT);
}

// One folding of two constants. When filled is false the operands and the operation must stay in
// the code for the VM, and the value column is not used.
struct FoldCase {
  const char* what;
  int op;
  StrongRef<Type> (*left)();
  uint32_t a;
  StrongRef<Type> (*right)();
  uint32_t b;
  const char* code;
  bool filled;
  uint32_t value;
};

TEST_F(CodeSelection, FoldingEqualsWhatTheVmComputes) {
  // Results are cut to the operand width and then extended by sign: 200 * 200 is 40000, or 0x9C40,
  // which as an int is held as 0xFFFF9C40 and emitted as 40000. Shift counts are taken modulo 32
  // even for 16-bit operands, so 1 << 33 shifts by 1, while 1 << 16 moves the bit out of the word
  // and leaves 0. Division by zero and the signed long 0x80000000 divided by -1 are not folded;
  // the 16-bit -32768 / -1 is, and wraps to 0x8000.
  const FoldCase cases[] = {
      {"7 / 2", tkSlash, Int, 7, Int, 2, "CONST 3", true, 3},
      {"-7 / 2", tkSlash, Int, 0xFFFFFFF9, Int, 2, "CONST 65533", true, 0xFFFFFFFD},
      {"-7 % 2", tkPercent, Int, 0xFFFFFFF9, Int, 2, "CONST 65535", true, 0xFFFFFFFF},
      {"-1 < 1", tkLessThan, Int, 0xFFFFFFFF, Int, 1, "CONST 1", true, 1},
      {"-1 < 1U", tkLessThan, Int, 0xFFFFFFFF, UInt, 1, "CONST 0", true, 0},
      {"-1 == 65535U", tkEqualEqual, Int, 0xFFFFFFFF, UInt, 0xFFFF, "CONST 1", true, 1},
      {"3L == 3L", tkEqualEqual, Long, 3, Long, 3, "CONST 1", true, 1},
      {"long sum", tkPlus, Long, 70000, Long, 1, "CONSTL 70001", true, 70001},
      {"int sum", tkPlus, Int, 0x7FFF, Int, 1, "CONST 32768", true, 0xFFFF8000},
      {"200 * 200", tkTimes, Int, 200, Int, 200, "CONST 40000", true, 0xFFFF9C40},
      {"-32768 / -1", tkSlash, Int, 0xFFFF8000, Int, 0xFFFFFFFF, "CONST 32768", true, 0xFFFF8000},
      {"1 << 16 (a word shifted out)", tkShiftLeft, Int, 1, Int, 16, "CONST 0", true, 0},
      {"1 << 33 (count modulo 32)", tkShiftLeft, Int, 1, Int, 33, "CONST 2", true, 2},
      {"1L << 32", tkShiftLeft, Long, 1, Int, 32, "CONSTL 1", true, 1},
      {"0x8000U >> 15", tkShiftRight, UInt, 0x8000, Int, 15, "CONST 1", true, 1},
      {"-1 >> 40", tkShiftRight, Int, 0xFFFFFFFF, Int, 40, "CONST 65535", true, 0xFFFFFFFF},
      {"0xFFFFU + 1U", tkPlus, UInt, 0xFFFF, UInt, 1, "CONST 0", true, 0},
      {"1 / 0", tkSlash, Int, 1, Int, 0, "CONST 1; CONST 0; DIV", false, 0},
      {"5U % 0U", tkPercent, UInt, 5, UInt, 0, "CONST 5; CONST 0; MODU", false, 0},
      {"LONG_MIN / -1L", tkSlash, Long, 0x80000000, Long, 0xFFFFFFFF,
       "CONSTL 2147483648; CONSTL 4294967295; LDIV", false, 0},
      {"LONG_MIN % -1L", tkPercent, Long, 0x80000000, Long, 0xFFFFFFFF,
       "CONSTL 2147483648; CONSTL 4294967295; LMOD", false, 0},
      {"LONG_MIN / -1UL (unsigned)", tkSlash, Long, 0x80000000, ULong, 0xFFFFFFFF, "CONSTL 0", true,
       0},
  };
  for (const FoldCase& c : cases) {
    gen().Truncate(0);
    StackValue r = Fold(c.op, c.left(), c.a, c.right(), c.b);
    EXPECT_EQ(Code(), c.code) << c.what;
    EXPECT_EQ(r.IsFilled(), c.filled) << c.what;
    if (c.filled) { EXPECT_EQ(r.value, c.value) << c.what; }
  }
}

TEST_F(CodeSelection, ComparisonsFoldToSignedIntWhateverTheWidth) {
  // The bits 0x80000000 are greater than 1 as an unsigned long but negative as a long, so the same
  // comparison gives 1 here and 0 below.
  StackValue r = Fold(tkGreatThan, ULong(), 0x80000000, ULong(), 1);
  EXPECT_EQ(r.type->kind, TK_INT);
  EXPECT_EQ(r.value, 1u);
  gen().Truncate(0);
  r = Fold(tkGreatThan, Long(), 0x80000000, Long(), 1);
  EXPECT_EQ(r.value, 0u);
}

TEST_F(CodeSelection, ReplaceFilledResultKeepsCodeWithSideEffects) {
  StackValue unfilled = Push(Int(), false);
  p().ReplaceFilledResult(0, false, unfilled);
  EXPECT_EQ(Code(), "GADDR 0; LOAD");

  gen().Truncate(0);
  StackValue c = Push(Long(), true, 5);
  // With no side effects the code from the given offset on may be replaced by the constant; here
  // that gives the same push again.
  p().ReplaceFilledResult(0, false, c);
  EXPECT_EQ(Code(), "CONSTL 5");

  gen().Truncate(0);
  gen().EmitByte(vm::CALL);  // stands for code with side effects leaving an int
  StackValue withEffects = MakeConstant(Int(), 9);
  // Code with side effects has to stay. Its int result is dropped and the constant pushed in its
  // place, and the value stays filled so that folding can go on with it.
  p().ReplaceFilledResult(0, true, withEffects);
  EXPECT_EQ(Code(), "CALL; DROP; CONST 9");
  EXPECT_TRUE(withEffects.IsFilled());
  EXPECT_EQ(withEffects.type->kind, TK_INT);
}

TEST_F(CodeSelection, Log2Exact) {
  // Zero and numbers with more than one bit set give -1, which cannot be mistaken for an exponent,
  // since 1 gives 0.
  EXPECT_EQ(Log2Exact(0), -1);
  EXPECT_EQ(Log2Exact(6), -1);
  EXPECT_EQ(Log2Exact(1), 0);
  EXPECT_EQ(Log2Exact(0x8000), 15);
  EXPECT_EQ(Log2Exact(0x80000000u), 31);
}

TEST_F(CodeSelection, ObjectNameTexts) {
  // A constant is named by its value, printed with the sign of its type. Otherwise the object's
  // name is used, then the text of the type, and a value with neither gets a fixed text.
  EXPECT_EQ(p().ObjectName(MakeConstant(Int(), 12)), L"12");
  EXPECT_EQ(p().ObjectName(MakeConstant(Int(), 0xFFFFFFFF)), L"-1");
  StrongRef<Type> ptr = NearPtr();
  EXPECT_EQ(p().ObjectName(StackValue(ptr)), TypeText(ptr));
  EXPECT_EQ(p().ObjectName(StackValue()), L"UNDEF OBJ");
  EXPECT_EQ(p().ObjectName(MakeLValue(Global(L"named", Int()))), L"named");
}

TEST_F(CodeSelection, DropBySizeAndOfAddresses) {
  StackValue v = MakeLValue(Global(L"big", Long()));
  // What lies on the stack for an lvalue is its address, so a near long takes the 16-bit DROP and
  // not DROPL. Drop then makes the type void, which is why the second call emits nothing.
  p().Drop(v);
  EXPECT_EQ(v.type->kind, TK_VOID);
  p().Drop(v);  // a void value: nothing
  StackValue s(Struct(L"T", {{L"a", Int()}, {L"b", Char()}}));
  p().Drop(s);
  StackValue c(Char());
  p().Drop(c);
  StackValue far(FarChar());
  far.lvalue = true;  // a far object's address is 32 bits
  p().Drop(far);
  EXPECT_EQ(Code(), "DROP; DROPN 3; DROPB; DROPL");
}

TEST_F(CodeSelection, LoadsStoresAndExchangesBySize) {
  p().LoadVar(Char());
  p().StoreVar(Int());
  p().ExchangeVar(Long());
  p().LoadVar(Struct(L"U", {{L"a", Long()}, {L"b", Long()}}));
  p().Lift(3);
  EXPECT_EQ(Code(), "LOADB; STOR; XCHGL; LOADN 8; LIFTN 3");
  p().InitConst(0xFFFFFFFF, Char());
  // A constant for a structure is filled out with zero bytes to the structure's size: one char and
  // one int make three bytes, 5 0 0. The Init calls write to initGen, so they are listed apart
  // from the code above.
  p().InitConst(5, Struct(L"V", {{L"a", Char()}, {L"b", Int()}}));
  p().InitVar(Int());
  EXPECT_EQ(Listing(p().initGen->code.data(), p().initGen->length),
            "CONSTB 255; CONSTN 3 5 0 0; STOR");
}

TEST_F(CodeSelection, FarObjectsAreNeverLoaded) {
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(p().LoadVar(FarChar()), ErrorException);
  std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("error E065 -- illegal use of 'far' object"), std::string::npos) << out;
  // The refusal comes before anything is emitted, so no half-finished load is left behind.
  EXPECT_EQ(Code(), "");
}

TEST_F(CodeSelection, AddressesByKindOfObject) {
  StrongRef<Object> g = Global(L"gv", Int());
  StrongRef<Type> farArray = FarChar();
  StrongRef<Object> fv = env().Declare(L"fv", OK_VARIABLE, SC_EXTERN, -1, farArray);
  StrongRef<Object> fn = Function(L"fn", FunctionType(Int(), {}), 0x40);
  // The first argument is an offset added to the object's address: gv lies at 0, so 4 gives GADDR
  // 4, and fn at 0x40 gives CADDR 64. The storage class and kind of the object choose the
  // instruction.
  p().ToAbsoluteAddress(4, g);
  p().ToAbsoluteAddress(0, fv);
  p().ToAbsoluteAddress(0, fn);
  env().OpenScope(L"fn");
  StrongRef<Object> loc = env().Declare(L"loc", OK_VARIABLE, SC_AUTO, -1, Int());
  StrongRef<Object> par = env().Declare(L"par", OK_PARAMETER, SC_AUTO, -1, Long());
  p().ToAbsoluteAddress(0, loc);
  p().ToAbsoluteAddress(2, par);
  EXPECT_EQ(Code(), "GADDR 4; FADDR 0; CADDR 64; LADDR 0; PADDR 2");
  // Taking the address is enough to mark a function as used; no call is needed.
  EXPECT_TRUE(fn->used);
}

TEST_F(CodeSelection, AFunctionAddressIsNoInitialisationConstant) {
  StrongRef<Object> fn = Function(L"handler", FunctionType(MakeVoid(), {}), 0x40);
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(p().ToInitAbsoluteAddress(0, fn), ErrorException);
  std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("error E026 -- global object required: found 'handler'"), std::string::npos)
      << out;
  // Neither generator may have received code by the time the error is thrown.
  EXPECT_EQ(p().initGen->length, 0);
  EXPECT_EQ(gen().length, 0);
}

TEST_F(CodeSelection, TheAddressOfALibraryFunctionIsItsStub) {
  StrongRef<Type> type = FunctionType(Int(), {Int()});
  // A native index marks a library function, which has no code address of its own to load.
  // LoadValue puts a function named after the index in its place, and the second load must find
  // that same stub instead of making another.
  type->nativeIndex = 12;
  StrongRef<Object> g = Function(L"lib", type, -1);
  StackValue v = MakeLValue(g);
  p().LoadValue(v);
  StackValue again = MakeLValue(g);
  p().LoadValue(again);
  StrongRef<Object> stub = env().Find(L"native$12", true);
  ASSERT_EQ(stub->kind, OK_FUNCTION);
  // The stub needs a type record of its own, since clearing the index in a shared one would also
  // change the declared function.
  EXPECT_EQ(stub->type->nativeIndex, -1);
  EXPECT_EQ(g->type->nativeIndex, 12);  // the declared function is unchanged
  EXPECT_EQ(v.object.get(), stub.get());
  EXPECT_EQ(again.object.get(), stub.get());
  EXPECT_TRUE(IsFunctionPointer(v.type));
  EXPECT_EQ(Code(), "CADDR 0; CADDR 0");
  // Both CADDR instructions hold 0 and are recorded as references to the stub.
  EXPECT_EQ(gen().SitesOf(stub).size(), 2u);
}

TEST_F(CodeSelection, DereferenceNeedsAPointerAndForgetsTheConstant) {
  StackValue addr = MakeConstant(NearPtr(), 0x100);
  // The constant 0x100 is the address, not the int stored there. If the value stayed filled, later
  // folding would use 0x100 as the contents.
  p().Dereference(addr);
  EXPECT_TRUE(addr.IsLValue());
  EXPECT_FALSE(addr.IsFilled());
  EXPECT_EQ(addr.type->kind, TK_INT);

  StackValue notPtr = MakeConstant(Int(), 1);
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(p().Dereference(notPtr), ErrorException);
  std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("error E043 -- pointer (or array) required: found 'int'"), std::string::npos)
      << out;
}

TEST_F(CodeSelection, StaticLocalsLiveInAGlobalTwin) {
  env().OpenScope(L"f");
  Decl d{L"x", Int(), {}};
  // The scope opened above supplies the f in the twin's name. The local name and the twin share
  // one address, and the Decl is given the declared object as its parent.
  StrongRef<Object> x = p().DeclareObject(d, SC_STATIC);
  StrongRef<Object> twin = env().FindInScope(env().globalsScope, L"f$x");
  ASSERT_EQ(twin->kind, OK_VARIABLE);
  EXPECT_EQ(x->address, twin->address);
  EXPECT_EQ(x->level, 0);
  EXPECT_EQ(d.parent, x);

  // The first Decl was changed by its declaration, so the repeated name is tried with a new one.
  Decl again{L"x", Int(), {}};
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(p().DeclareObject(again, SC_STATIC), ErrorException);
  std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("error E008 -- name declared twice: 'x'"), std::string::npos) << out;
}

TEST_F(CodeSelection, DeclarationsRefuseFarAndVoidObjects) {
  struct Case {
    StrongRef<Type> type;
    int storage;
    const char* message;
  } cases[] = {
      {FarChar(), SC_PUBLIC, "error E065 -- illegal use of 'far' object"},
      {MakeVoid(), SC_PUBLIC, "error E031 -- illegal void type declaration"},
  };
  for (const Case& c : cases) {
    Decl d{L"bad", c.type, {}};
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(p().DeclareObject(d, c.storage), ErrorException);
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
  // The same two types are accepted under another storage class: a far object as extern, and void
  // as the target of a typedef.
  Decl ok{L"resource", FarChar(), {}};
  EXPECT_EQ(p().DeclareObject(ok, SC_EXTERN)->storage, SC_EXTERN);
  Decl type{L"voidname", MakeVoid(), {}};
  EXPECT_EQ(p().DeclareObject(type, SC_TYPEDEF)->kind, OK_TYPE);
}

TEST_F(CodeSelection, SetAddrPatchesReferencesOnceOnly) {
  StrongRef<Object> later = env().Declare(L"later", OK_VARIABLE, SC_EXTERN, -1, Int());
  // The reference is emitted before the address is known and carries its offset 6. SetAddr adds
  // 0x100, which is 256, and so patches it to 262.
  p().ToAbsoluteAddress(6, later);
  p().SetAddr(later, 0x100);
  EXPECT_EQ(Code(), "GADDR 262");
  ::testing::internal::CaptureStderr();
  // A second address would be added to references that are already patched, so it stops with an
  // internal check that names the function.
  EXPECT_THROW(p().SetAddr(later, 0x200), ErrorException);
  std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("**CHECK FAILED** ((\"object already defined\",false))"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Keelo::Parser::SetAddr"), std::string::npos) << out;
}

TEST_F(CodeSelection, ToCodePicksTheWidthAndSignedness) {
  // The second argument picks the 32-bit form and the third the signed one. Compound assignments
  // and ++ share the opcode of their plain operator, and a signed right shift is SAR where an
  // unsigned long one is LSHR.
  EXPECT_EQ(p().toCode(tkPlus, false, true), vm::ADD);
  EXPECT_EQ(p().toCode(tkPlusPlus, true, true), vm::LADD);
  EXPECT_EQ(p().toCode(tkSlashEqual, false, false), vm::DIVU);
  EXPECT_EQ(p().toCode(tkShiftRight, false, true), vm::SAR);
  EXPECT_EQ(p().toCode(tkRightEqual, true, false), vm::LSHR);
  EXPECT_EQ(p().toCode(tkGreatEqual, true, false), vm::LGEU);
  ::testing::internal::CaptureStderr();
  // A comma has no opcode, so asking for one is an internal error and not a diagnostic about the
  // source.
  EXPECT_THROW(p().toCode(tkComma, false, false), ErrorException);
  std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("(\"op not implemented\", false)"), std::string::npos) << out;
}

}  // namespace
}  // namespace Keelo
