// Function declarations and definitions, module library bindings and the
// translation unit over several files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/tests/source_fixture.h"
#include "compiler/vmisa/opcodes.h"

namespace Keelo {
namespace {

using Bytes = std::vector<uint8_t>;

// Compiles short C sources through the shared fixture and checks the emitted bytes, the symbol
// objects and the exact diagnostic text. A test compiles first, then reads results from the code
// buffer, from public objects looked up by name and from the parser's own state. Successive
// Compile calls within one test act as further files of one program: data addresses, public
// objects and the runtime version carry over. Tests that link or need the start-up code call
// StartLinkMode before compiling.
class FunctionTest : public SourceTest {};

// Each definition and the code it alone compiles to.
struct FrameCase {
  const char* source;
  Bytes code;
};

TEST_F(FunctionTest, FramesHoldTheLargestExtentOfTheLocals) {
  // Sibling blocks reuse the same frame room and nested blocks add to it, without padding. In k, c
  // takes 1 byte; the first block reaches 1 + 4 = 5, the second 1 + 2 + 5 = 8, so ENTER reserves
  // 8. Parameters are outside this count: f has three and still enters with 0, and b is read at
  // parameter offset 2, behind the two bytes of a.
  const FrameCase cases[] = {
      {"void f(void) { int x; }", {0x1C, 0x02, 0x00, 0x1D, 0x23}},
      {"void h(void) { { int a; } { long b; } }",
       {vm::ENTER, 4, 0, vm::SPCHK, vm::SPCHK, vm::LEAVE, vm::RET}},
      {"void k(void) { char c; { long b; } { int a; { char d[5]; } } }",
       {vm::ENTER, 8, 0, vm::SPCHK, vm::SPCHK, vm::SPCHK, vm::LEAVE, vm::RET}},
      // A body that ends with a return gets no second exit.
      {"int f(int a, char b, long c) { return b; }",
       {vm::ENTER, 0, 0, vm::SPCHK, vm::PADDR, 2, 0, vm::LOADB, vm::SGNEX, vm::VALUE, vm::LEAVE,
        vm::RET, vm::SPCHK}},
      {"void e(void) { return; ; }", {vm::ENTER, 0, 0, vm::SPCHK, vm::LEAVE, vm::RET, vm::SPCHK}},
      // The end stays reachable through a label placed after a return.
      {"void g(void) { goto L; return; L: ; }",
       {vm::ENTER, 0, 0, vm::SPCHK, vm::JMP, 4, 0, vm::SPCHK, vm::LEAVE, vm::RET, vm::SPCHK,
        vm::LEAVE, vm::RET}},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.source);
    // A fatal assertion inside a helper leaves just the helper, so this wrapper is what ends the
    // test before stale or partial code is compared.
    ASSERT_NO_FATAL_FAILURE(CompileCleanlyAfresh(c.source));
    EXPECT_EQ(Code(), c.code);
  }
}

TEST_F(FunctionTest, FunctionWithoutReturnWarns) {
  ASSERT_TRUE(
      Compile("int g(void) {\n}\nint k(int a) { goto L; return a; L: ; }\n"
              "int m(int a) { if (a) return 1; return 2; }"))
      << diagnostics;
  // The warning stands at the last token before the closing brace: the opening brace itself in g
  // (column 13), the empty statement after L in k (column 37). k warns although it contains a
  // return, because the goto reaches its end; m ends with a return and stays silent.
  EXPECT_EQ(diagnostics, Line(1, 13, "warning W006 -- function should return a value") +
                             Line(3, 37, "warning W006 -- function should return a value"));
  Bytes code = Code();
  // Plain numbers pin the opcode encoding itself; with vm names on both sides, a renumbered opcode
  // would go unnoticed. The warned function still gets its normal exit.
  EXPECT_EQ(Bytes(code.begin(), code.begin() + 5), (Bytes{0x1C, 0x00, 0x00, 0x1D, 0x23}));
  ObjectRef g = Public(L"g"), k = Public(L"k"), m = Public(L"m");
  EXPECT_EQ(g->address, 0);
  EXPECT_EQ(g->codeSize, 5);
  // Functions lie back to back in source order, so each address is the previous address plus its
  // codeSize, and the last one ends at the generator's length.
  EXPECT_EQ(k->address, 5);
  EXPECT_EQ(m->address, k->address + k->codeSize);
  EXPECT_EQ(m->address + m->codeSize, parser->codeGen->length);
  // m's code ends with the check emitted after its final return, not with a second LEAVE and RET.
  EXPECT_EQ(code.back(), vm::SPCHK);
}

TEST_F(FunctionTest, CallsCompiledBeforeTheBodyReachIt) {
  ASSERT_TRUE(
      Compile("int f(int a);\n"
              "int g(void) { return f(1); }\n"
              "int f(int a) { return a; }\n"))
      << diagnostics;
  ObjectRef f = Public(L"f"), g = Public(L"g");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->storage, SC_PUBLIC);
  EXPECT_EQ(f->address, g->address + g->codeSize);
  // Defining f must clear its pending entry; one left behind would mean a call operand that was
  // never filled in.
  EXPECT_FALSE(parser->codeGen->HasReferences(f));
  // The call's address operand holds f's address.
  std::vector<int> relocations = parser->codeGen->Relocations();
  // A relocation is the offset of a 16-bit operand holding a code address. The single call yields
  // exactly one.
  ASSERT_EQ(relocations.size(), 1u);
  EXPECT_EQ(parser->codeGen->Read16(relocations[0]), f->address);
}

TEST_F(FunctionTest, ParametersAndFunctionScopeEndWithTheFunction) {
  ASSERT_TRUE(
      Compile("int a;\n"
              "int f(int a) { return a; }\n"
              "int g(void) { return a; }\n"))
      << diagnostics;
  // Depth -1 means that no scope is left open, neither the function's nor the file's.
  EXPECT_EQ(parser->environment->depth, -1);
  // g reads the global a again.
  Bytes code = Code(Public(L"g")->address);
  // Offset 4 skips the three bytes of ENTER and one SPCHK. A parameter a that outlived f would
  // show up here as a PADDR instead of the global at address 0.
  EXPECT_EQ(Bytes(code.begin() + 4, code.begin() + 7), (Bytes{vm::GADDR, 0, 0}));
}

TEST_F(FunctionTest, LibraryBindings) {
  ASSERT_TRUE(
      Compile("int p(int n) __attribute__((native(12)));\n"
              "int q(int n) __attribute__((native(0xFFFF)));\n"
              "char r(char c) __attribute__((builtin(127)));\n"
              "int p(int n) __attribute__((native(12)));\n"))
      << diagnostics;
  ObjectRef p = Public(L"p"), q = Public(L"q"), r = Public(L"r");
  // The indexes 0xFFFF and 127 are the highest accepted; 70000 and 128 are refused in the error
  // cases below. Declaring p again is accepted because the index is the same, and -1 marks a
  // function without a native binding.
  EXPECT_EQ(p->type->nativeIndex, 12);
  EXPECT_EQ(p->storage, SC_EXTERN);
  EXPECT_EQ(q->type->nativeIndex, 0xFFFF);
  EXPECT_EQ(r->type->builtinIndex, 127);
  EXPECT_EQ(r->type->nativeIndex, -1);
  EXPECT_TRUE(Code().empty());
}

// A function bound by an attribute this compiler does not know stays a
// prototype: calling it without a body fails the link.
TEST_F(FunctionTest, UnknownAttributeDeclaresAPrototype) {
  StartLinkMode();
  ASSERT_TRUE(
      Compile("int u(int n) __attribute__((weird(1)));\n"
              "void __crtStartup(void) { u(1); }\n"))
      << diagnostics;
  EXPECT_EQ(Public(L"u")->storage, SC_EXTERN);
  EXPECT_FALSE(Link());
  EXPECT_EQ(diagnostics, "linker error L001 -- external symbol 'u' not defined\n");

  // The unknown attribute supplies no body, so a static function gets the same error as a bare
  // static prototype. Column 42 is the parenthesis closing the argument of weird.
  EXPECT_FALSE(Compile("static int s(void) __attribute__((weird(1)));"));
  EXPECT_EQ(diagnostics,
            Line(1, 42, "error E024 -- illegal 'extern' declaration of static function: 's'"));
}

TEST_F(FunctionTest, UnknownAttributeBeforeTheBodyLinks) {
  StartLinkMode();
  ASSERT_TRUE(
      Compile("int u(int n) __attribute__((weird(1)));\n"
              "void __crtStartup(void) { u(1); }\n"
              "int u(int n) { return n; }\n"))
      << diagnostics;
  // The later definition turns the extern object into a public one, which is what lets the link
  // succeed where the previous test fails.
  EXPECT_EQ(Public(L"u")->storage, SC_PUBLIC);
  EXPECT_TRUE(Link()) << diagnostics;
}

TEST_F(FunctionTest, DebugLinesMarkTheFunctionBody) {
  StartLinkMode();
  ASSERT_TRUE(Compile("void __crtStartup(void)\n{\n}\n")) << diagnostics;
  std::string text = parser->codeGen->DebugLinesText();
  // In link mode nine bytes of start-up code come first, so the function begins at 9. ENTER 0,
  // LEAVE and RET fill 9 to 13, and the closing tag falls on the last of them.
  EXPECT_NE(text.find("    9 = 2:1 < __crtStartup \r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("   13 = 3:1 > __crtStartup \r\n"), std::string::npos) << text;
}

TEST_F(FunctionTest, RuntimeVersionComesFromTheLastFileLevelConstant) {
  // 255 is the value before any constant is seen. An enumerator inside a function does not change
  // it, while one nested in a file-level struct does: there A is 0, so the constant becomes 1. A
  // file without the constant leaves the last value standing.
  EXPECT_EQ(parser->runtimeVersion, 255);
  ASSERT_TRUE(Compile("void f(void) { enum { __VMINFO_RUNTIME_VER__ = 9 }; }")) << diagnostics;
  EXPECT_EQ(parser->runtimeVersion, 255);
  ASSERT_TRUE(Compile("enum { __VMINFO_RUNTIME_VER__ = 3 };")) << diagnostics;
  EXPECT_EQ(parser->runtimeVersion, 3);
  ASSERT_TRUE(Compile("struct S { enum { A, __VMINFO_RUNTIME_VER__ } e; } s;")) << diagnostics;
  EXPECT_EQ(parser->runtimeVersion, 1);
  ASSERT_TRUE(Compile("int x;")) << diagnostics;
  EXPECT_EQ(parser->runtimeVersion, 1);
}

TEST_F(FunctionTest, FilesShareTheGlobalDataAndThePublicObjects) {
  ASSERT_TRUE(Compile("static int x = 1; int y; extern int z; int *pz = &z; extern int unused;"))
      << diagnostics;
  ASSERT_TRUE(Compile("int x = 2; int z = 3; static int f(void) { return x; }")) << diagnostics;
  ObjectRef x = Public(L"x"), z = Public(L"z");
  // The two files share one data area: the first file's static x takes 0, y 2 and pz 4, then the
  // second file's x takes 6 and z 8, for a size of 10. The static x does not clash with the public
  // x, and the extern that is never defined takes no room.
  EXPECT_EQ(x->address, 6);
  EXPECT_EQ(z->address, 8);
  EXPECT_EQ(Public(L"y")->address, 2);
  ASSERT_TRUE(Public(L"unused"));
  EXPECT_EQ(Public(L"unused")->storage, SC_EXTERN);
  EXPECT_FALSE(Public(L"f"));
  EXPECT_EQ(parser->environment->publicScope->dataSize, 10);
  // pz's initialiser received z's address once the second file defined z.
  Bytes init = InitCode();
  // These seven bytes store the address of z, 8, into pz at 4.
  EXPECT_EQ(Bytes(init.begin() + 14, init.begin() + 21),
            (Bytes{vm::GADDR, 4, 0, vm::GADDR, 8, 0, vm::STOR}));
}

TEST_F(FunctionTest, FunctionDeclarationErrorsNameTheirCause) {
  // The index is reported as an unsigned number, so 0xFFFFFFFF appears as 4294967295 and cannot
  // pass for the unset value -1. Binding p again to a different index is an error, unlike the
  // identical repeat in LibraryBindings.
  const DiagnosticCase cases[] = {
      {"int f(void) { return 0; }\nint f(void) { return 1; }",
       "error E007 -- function body already defined"},
      {"extern int f(void) { }", "error E023 -- illegal 'extern' function declaration"},
      {"static int f(void);", "error E024 -- illegal 'extern' declaration of static function: 'f'"},
      {"static int f(void) { return 0; }\nint f(void);",
       "error E024 -- illegal 'extern' declaration of static function: 'f'"},
      {"static int f(void) { return 0; }\nstatic int f(void) { return 1; }",
       "error E008 -- name declared twice: 'f'"},
      {"void k(void) { int m(int); }", "error E011 -- illegal nested function declaration"},
      {"void k(void) { int m(int) { } }", "error E011 -- illegal nested function declaration"},
      {"int p(int) __attribute__((native(70000)));",
       "error E034 -- invalid native or builtin function index: '70000'"},
      {"int p(int) __attribute__((builtin(128)));",
       "error E034 -- invalid native or builtin function index: '128'"},
      {"int p(int) __attribute__((native(0xFFFFFFFF)));",
       "error E034 -- invalid native or builtin function index: '4294967295'"},
      {"int p(int) __attribute__((native(4)));\nint p(int) __attribute__((native(5)));",
       "error E034 -- invalid native or builtin function index: '5'"},
      {"int p(char *f, ...) __attribute__((builtin(3)));",
       "error E063 -- invalid ellipsis argument in builtin function"},
      {"int f(int a) x;", "syntax error S116 -- invalid function declaration"},
      {"int f(int a) __attribute__((native(1))) ;;", "syntax error S001 -- expected end-of-file"},
      {"int f(int a) __attribute__((native 1));", "syntax error S006 -- expected '('"},
  };
  for (const DiagnosticCase& c : cases) ExpectDiagnostic(c);
}

TEST_F(FunctionTest, ExternFunctionsMayBeDeclaredInFunctions) {
  ASSERT_TRUE(Compile("void k(void) { extern int m(int); m(1); }")) << diagnostics;
  // The declaration is written inside k, yet its object lands among the public ones and so
  // outlives the function's scope.
  ASSERT_TRUE(Public(L"m"));
  EXPECT_EQ(Public(L"m")->storage, SC_EXTERN);
}

TEST_F(FunctionTest, NestedFunctionErrorStandsAtTheDeclarator) {
  EXPECT_FALSE(Compile("void k(void) {\n  int m(int);\n}"));
  // Column 12 is the parenthesis that closes the parameter list, the end of the declarator rather
  // than the name at column 7.
  EXPECT_EQ(diagnostics, Line(2, 12, "error E011 -- illegal nested function declaration"));
}

}  // namespace
}  // namespace Keelo
