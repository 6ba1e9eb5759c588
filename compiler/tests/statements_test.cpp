// Statements compiled from whole source files: the exact code of every
// statement shape, the case table of switch and the jumps around it, the
// returned mark, and the diagnostics with their positions.
#include <string>

#include "compiler/tests/expression_fixture.h"
#include "compiler/tests/put_program.h"
#include "compiler/tests/source_fixture.h"

namespace Keelo {
namespace {

class Statements : public SourceTest {
 protected:
  // Compiles the globals and one function, and lists the function's code.
  std::string FunctionCode(const std::string& function) {
    EXPECT_TRUE(Compile("int a, x, y;\n" + function)) << function << "\n" << diagnostics;
    return Listing(parser->codeGen->code.data(), parser->codeGen->length);
  }
  // The code of a void function with the given body.
  std::string BodyCode(const std::string& body) {
    return FunctionCode("void f(void) { " + body + " }");
  }
  // In a fresh compilation state, the code of a void function with the
  // case's source as its body.
  void ExpectBodyCode(const CodeCase& c) {
    SetUp();
    EXPECT_EQ(BodyCode(c.source), c.code) << c.source;
    TearDown();
  }
  // The diagnostics of a source that must fail.
  std::string Failure(const std::string& source) {
    EXPECT_FALSE(Compile(source)) << source;
    return diagnostics;
  }
};

// Globals: int a (0), x (2), y (4).
TEST_F(Statements, StatementShapes) {
  const CodeCase cases[] = {
      {"x = 1;", "ENTER 0; SPCHK; GADDR 2; CONST 1; STOR; LEAVE; RET"},
      {";", "ENTER 0; LEAVE; RET"},
      {"{ }", "ENTER 0; SPCHK; LEAVE; RET"},
      {"if (a) x = 1;",
       "ENTER 0; SPCHK; GADDR 0; LOAD; JMPF 8; SPCHK; GADDR 2; CONST 1; STOR; "
       "LEAVE; RET"},
      {"if (a) x = 1; else x = 2;",
       "ENTER 0; SPCHK; GADDR 0; LOAD; JMPF 11; SPCHK; GADDR 2; CONST 1; STOR; JMP 8; SPCHK; "
       "GADDR 2; CONST 2; STOR; LEAVE; RET"},
      {"while (a) x = 1;",
       "ENTER 0; SPCHK; GADDR 0; LOAD; JMPF 11; SPCHK; GADDR 2; CONST 1; STOR; JMP -18; LEAVE; "
       "RET"},
      {"do x = 1; while (a);",
       "ENTER 0; SPCHK; SPCHK; GADDR 2; CONST 1; STOR; GADDR 0; LOAD; JMPT -15; LEAVE; RET"},
      {"for (x = 0; x < 10; x++) y = x;",
       "ENTER 0; SPCHK; GADDR 2; CONST 0; STOR; JMP 10; GADDR 2; DUP; LOAD; CONST 1; ADD; STOR; "
       "GADDR 2; LOAD; CONST 10; LT; JMPF 12; SPCHK; GADDR 4; GADDR 2; LOAD; STOR; JMP -33; "
       "LEAVE; RET"},
      {"for (;;) break;", "ENTER 0; SPCHK; JMP 0; SPCHK; JMP 3; JMP -7; LEAVE; RET"},
      {"for (; a;) x = 1;",
       "ENTER 0; SPCHK; JMP 0; GADDR 0; LOAD; JMPF 11; SPCHK; GADDR 2; CONST 1; STOR; JMP -18; "
       "LEAVE; RET"},
      {"for (;; x++) continue;",
       "ENTER 0; SPCHK; JMP 10; GADDR 2; DUP; LOAD; CONST 1; ADD; STOR; SPCHK; JMP -14; JMP -17; "
       "LEAVE; RET"},
      {"while (a) if (x) break; else continue;",
       "ENTER 0; SPCHK; GADDR 0; LOAD; JMPF 22; SPCHK; GADDR 2; LOAD; JMPF 7; SPCHK; JMP 10; JMP "
       "4; "
       "SPCHK; JMP -26; JMP -29; LEAVE; RET"},
      {"goto L; L: x = 1;", "ENTER 0; SPCHK; JMP 0; SPCHK; GADDR 2; CONST 1; STOR; LEAVE; RET"},
      {"L: x = 1; goto L;", "ENTER 0; SPCHK; GADDR 2; CONST 1; STOR; SPCHK; JMP -12; LEAVE; RET"},
      // A do statement ends at its ')': inside braces the ';' after it is
      // an empty statement of the block, and an else may follow the braces.
      {"if (a) { do x = 1; while (a); } else x = 2;",
       "ENTER 0; SPCHK; GADDR 0; LOAD; JMPF 20; SPCHK; SPCHK; SPCHK; GADDR 2; CONST 1; STOR; "
       "GADDR 0; LOAD; JMPT -15; JMP 8; SPCHK; GADDR 2; CONST 2; STOR; LEAVE; RET"},
      {"x = a && y;",
       "ENTER 0; SPCHK; GADDR 2; GADDR 0; LOAD; DUP; JMPF 5; DROP; GADDR 4; LOAD; STOR; LEAVE; "
       "RET"},
  };
  for (const CodeCase& c : cases) ExpectBodyCode(c);
}

TEST_F(Statements, Returns) {
  EXPECT_EQ(FunctionCode("int g(void) { return a; }"),
            "ENTER 0; SPCHK; GADDR 0; LOAD; VALUE; LEAVE; RET; SPCHK");
  TearDown();
  SetUp();
  EXPECT_EQ(FunctionCode("long g(void) { return 5; }"),
            "ENTER 0; SPCHK; CONST 5; LSGNEX; VALUE; LEAVE; RET; SPCHK");
  TearDown();
  SetUp();
  EXPECT_EQ(FunctionCode("char g(int n) { if (n) return n; return 0; }"),
            "ENTER 0; SPCHK; PADDR 0; LOAD; JMPF 10; SPCHK; PADDR 0; LOAD; TRUNC; VALUE; LEAVE; "
            "RET; SPCHK; SPCHK; CONST 0; TRUNC; VALUE; LEAVE; RET; SPCHK");
  TearDown();
  SetUp();
  EXPECT_EQ(FunctionCode("void g(void) { return; }"), "ENTER 0; SPCHK; LEAVE; RET; SPCHK");
  TearDown();
  SetUp();
  // A label after the return makes the end reachable again: LEAVE RET follow.
  EXPECT_EQ(FunctionCode("void g(void) { goto L; return; L: ; }"),
            "ENTER 0; SPCHK; JMP 4; SPCHK; LEAVE; RET; SPCHK; LEAVE; RET");
  TearDown();
  SetUp();
  EXPECT_EQ(FunctionCode("void g(void) { return; { L: ; } }"),
            "ENTER 0; SPCHK; LEAVE; RET; SPCHK; SPCHK; LEAVE; RET");
}

TEST_F(Statements, ReturnedMarkAndW006) {
  // An if clears the mark after each branch, so the function warns.
  ASSERT_TRUE(Compile("int g(int n) {\n  if (n) return 1; else return 2;\n}\n"));
  EXPECT_EQ(diagnostics, Line(2, 33, "warning W006 -- function should return a value"));
  TearDown();
  SetUp();
  ASSERT_TRUE(Compile("int g(int n) {\n  if (n) return 1;\n  return 2;\n}\n"));
  EXPECT_EQ(diagnostics, "");
}

TEST_F(Statements, SwitchTables) {
  const CodeCase cases[] = {
      // Keys out of order are listed in ascending order; the default jump
      // follows the table.
      {"switch (a) { case 3: x = 3; case 1: x = 1; break; default: x = 0; }",
       "ENTER 0; SPCHK; GADDR 0; LOAD; JMPTBL 8 1 0 14 0 3 0 6 0; JMP 23; JMP 28; SPCHK; GADDR 2; "
       "CONST 3; STOR; SPCHK; GADDR 2; CONST 1; STOR; SPCHK; JMP 8; SPCHK; GADDR 2; CONST 0; "
       "STOR; LEAVE; RET"},
      // Without a default, no match runs the jump to the end.
      {"switch (a) { case 2: x = 2; }",
       "ENTER 0; SPCHK; GADDR 0; LOAD; JMPTBL 4 2 0 3 0; JMP 8; SPCHK; GADDR 2; CONST 2; STOR; "
       "LEAVE; RET"},
      {"switch (a) { default: x = 2; }",
       "ENTER 0; SPCHK; GADDR 0; LOAD; JMPTBL 0; JMP 3; JMP 8; SPCHK; GADDR 2; CONST 2; STOR; "
       "LEAVE; RET"},
      // A case value is a 16-bit key: -1 is 0xFFFF.
      {"switch (a) { case -1: x = 1; case 1 + 2: ; }",
       "ENTER 0; SPCHK; GADDR 0; LOAD; JMPTBL 8 3 0 11 0 255 255 3 0; JMP 8; SPCHK; GADDR 2; "
       "CONST 1; STOR; LEAVE; RET"},
      // continue of the enclosing loop and break of the switch keep their
      // targets when the table goes in in front of them.
      {"while (a) { switch (x) { case 1: continue; case -1: break; } y = 1; }",
       "ENTER 0; SPCHK; GADDR 0; LOAD; JMPF 39; SPCHK; SPCHK; GADDR 2; LOAD; "
       "JMPTBL 8 1 0 3 0 255 255 7 0; JMP 8; SPCHK; JMP -31; SPCHK; JMP 0; SPCHK; GADDR 4; "
       "CONST 1; STOR; JMP -46; LEAVE; RET"},
      // goto into and out of a switch body, and labels behind it.
      {"goto in; switch (a) { case 1: in: x = 1; goto out; } out: y = 2; goto out2; out2: ;",
       "ENTER 0; SPCHK; JMP 15; SPCHK; GADDR 0; LOAD; JMPTBL 4 1 0 3 0; JMP 12; SPCHK; GADDR 2; "
       "CONST 1; STOR; SPCHK; JMP 0; SPCHK; GADDR 4; CONST 2; STOR; SPCHK; JMP 0; LEAVE; RET"},
      {"switch (a) { case 1: in: x = 1; } if (x) { x = 0; goto in; }",
       "ENTER 0; SPCHK; GADDR 0; LOAD; JMPTBL 4 1 0 3 0; JMP 8; SPCHK; GADDR 2; CONST 1; STOR; "
       "SPCHK; GADDR 2; LOAD; JMPF 13; SPCHK; SPCHK; GADDR 2; CONST 0; STOR; SPCHK; JMP -29; "
       "LEAVE; RET"},
      // A switch in a switch: the outer table goes in after the inner one.
      {"switch (a) { case 1: switch (x) { case 2: y = 2; } break; case 3: ; }",
       "ENTER 0; SPCHK; GADDR 0; LOAD; JMPTBL 8 1 0 3 0 3 0 30 0; JMP 27; SPCHK; GADDR 2; LOAD; "
       "JMPTBL 4 2 0 3 0; JMP 8; SPCHK; GADDR 4; CONST 2; STOR; SPCHK; JMP 0; LEAVE; RET"},
  };
  for (const CodeCase& c : cases) ExpectBodyCode(c);
}

TEST_F(Statements, LocalsOfBlocks) {
  EXPECT_EQ(BodyCode("{ int t; t = a; } { long u; u = 1; }"),
            "ENTER 4; SPCHK; SPCHK; LADDR 0; GADDR 0; LOAD; STOR; SPCHK; SPCHK; LADDR 0; "
            "CONSTL 1; STORL; LEAVE; RET");
  TearDown();
  SetUp();
  EXPECT_EQ(BodyCode("for (int i = 0; i < 2; i++) x = i;").substr(0, 8), "ENTER 2;");
}

TEST_F(Statements, Diagnostics) {
  // The column is that of the body, which stands on line 2.
  const PlacedDiagnosticCase cases[] = {
      {"break;", 6, "error E001 -- break not allowed"},
      {"switch (a) { }", 14, "error E002 -- case or default construct required"},
      {"switch (a) { case 1: case 1: ; }", 27, "error E003 -- case value '1' already used"},
      {"switch (a) { case -1: case 65535: ; }", 28,
       "error E003 -- case value '65535' already used"},
      {"switch (a) { default: default: ; }", 23, "error E003 -- case value 'default' already used"},
      {"switch (a) { case 1: continue; }", 30, "error E004 -- continue not allowed"},
      {"continue;", 9, "error E004 -- continue not allowed"},
      {"switch (s) { case 1: ; }", 10, "error E033 -- integer required: found 'struct S '"},
      {"switch (a) { case p: ; }", 19, "error E033 -- integer required: found 'int *'"},
      {"switch (a) { case x: ; }", 19, "error E046 -- constant expression required"},
      {"return 1;", 8, "error E045 -- statement cannot return a value"},
      {"L: L: ;", 5, "error E051 -- label already defined: 'L'"},
      {"if (s) ;", 6, "error E032 -- integer or pointer required: found 'struct S '"},
      {"for (;;) int z;", 10, "syntax error S118 -- invalid 'for'"},
      {"while (a) else;", 11, "syntax error S119 -- invalid 'while'"},
      {"do default; while (a);", 4, "syntax error S120 -- invalid 'do while'"},
      {"if (a) int z;", 8, "syntax error S121 -- invalid 'if'"},
      {"if (a) ; else int z;", 15, "syntax error S122 -- invalid 'if'"},
      {"if (a) x: ;", 9, "syntax error S013 -- expected ';'"},
      {"switch (a) { x = 1; }", 14, "syntax error S011 -- expected '}'"},
      {"if (a) do x = 1; while (a); else x = 2;", 29, "syntax error S011 -- expected '}'"},
  };
  for (const PlacedDiagnosticCase& c : cases) {
    SetUp();
    std::string out = Failure("struct S {int m;} s; int a, x, *p;\nvoid f(void) { " +
                              std::string(c.source) + " }\n");
    EXPECT_EQ(out, Line(2, 15 + c.column, c.message)) << c.source;
    TearDown();
  }
}

TEST_F(Statements, ReturnValueMismatchAndMissingLabel) {
  std::string out = Failure("struct S {int m;} s;\nint g(void) { return s; }\n");
  EXPECT_EQ(out, Line(2, 22,
                      "error E058 -- type mismatch in return value, expected 'int', found "
                      "'struct S '"));
  TearDown();
  SetUp();
  out = Failure("void g(void) {\n  goto nowhere;\n}\n");
  EXPECT_NE(out.find("error E052 -- label not defined: 'nowhere'"), std::string::npos) << out;
}

TEST_F(Statements, CaseValueBeyond16BitsFailsTheInternalCheck) {
  std::string out = Failure("int a;\nvoid g(void) { switch (a) { case 70000: ; } }\n");
  EXPECT_NE(out.find("\n**CHECK FAILED** (!(n & 0xFFFF0000))\nat ("), std::string::npos) << out;
  EXPECT_NE(out.find(") Keelo::SwitchList::AddCase\n"), std::string::npos) << out;
}

TEST_F(Statements, FunctionNamedWithoutCallWarns) {
  ASSERT_TRUE(Compile("int h(void);\nvoid g(void) {\n  h;\n}\n"));
  EXPECT_EQ(diagnostics, Line(3, 3, "warning W008 -- function call missing argument list"));
  EXPECT_EQ(Listing(parser->codeGen->code.data(), parser->codeGen->length),
            "ENTER 0; SPCHK; LEAVE; RET");
}

// Debug-line entries of statements: one at each statement's end (at the
// token after its ";"), the block's start, line and end entries, and the for
// loop's condition entry moved with the condition behind the increment.
TEST(StatementLines, EntriesOfStatementsAndBlocks) {
  testing_support::BuildResult build =
      testing_support::BuildProgram({"int x;\n"
                                     "int main(void) {\n"
                                     "  int i;\n"
                                     "  for (i = 0; i < 3; i++)\n"
                                     "    x += i;\n"
                                     "  { int k; k = 1; }\n"
                                     "  return x;\n"
                                     "}\n"
                                     "void __crtStartup(void) { main(); }\n"},
                                    false);
  ASSERT_TRUE(build.ok()) << build.diagnostics;
  std::string lines = build.debugLines;
  // The file lines name the compiled file by its temporary path.
  for (size_t at; (at = lines.find(", \"")) != std::string::npos;)
    lines.replace(at, lines.find('"', at + 3) + 1 - at, "FILE");
  EXPECT_EQ(lines,
            "   10 = 2:1 FILE \r\n"
            "   10 = 2:1  \r\n"
            "   19 = 2:16 FILE \r\n"
            "   19 = 2:16 < main \r\n"
            "   22 = 4:3  \r\n"
            "   30 = 4:15  \r\n"
            "   33 = 4:22  \r\n"
            "   66 = 6:3  \r\n"
            "   70 = 6:3 { main$2 \r\n"
            "   70 = 6:5  \r\n"
            "   70 = 6:12  \r\n"
            "   78 = 6:19  \r\n"
            "   78 = 6:19 } main$2 \r\n"
            "   84 = 8:1  \r\n"
            "   86 = 8:1 > main \r\n"
            "   87 = 9:25 < __crtStartup \r\n"
            "  101 = 9:35  \r\n"
            "  102 = 9:35 > __crtStartup \r\n");
}

TEST(StatementRuns, CaseKeysAre16Bits) {
  EXPECT_EQ(testing_support::RunPutProgram(
                "int classify(int k) { switch (k) { case -1: return 1; case 65534: return 2;"
                "  case 0: return 3; } return 0; }"
                "int main(void) { put(classify(-1)); put(classify(65535)); put(classify(-2));"
                "  put(classify(0)); put(classify(5)); return 0; }"),
            "1 1 2 3 0 ");
}

TEST(StatementRuns, JumpsAroundASwitchKeepTheirTargets) {
  EXPECT_EQ(testing_support::RunPutProgram(
                "int main(void) { int i, n = 0, k = 0;"
                "  for (i = 0; i < 5; i++) {"
                "    switch (i) { case 1: continue; case 3: goto out; default: n += 1; }"
                "    n += 10; }"
                "out: put(n); put(i);"
                "  goto inside;"
                "  switch (i) { case 7: inside: n = 500; break; }"
                "  put(n);"
                "  switch (k) { case 0: back: k++; }"
                "  if (k < 3) goto back;"
                "  put(k);"
                "  do { switch (k) { case 3: k = 10; continue; } k = 99; } while (k < 5);"
                "  put(k); return 0; }"),
            "22 3 500 3 10 ");
}

TEST(StatementRuns, ReachableEndAfterAReturnStillReturns) {
  EXPECT_EQ(
      testing_support::RunPutProgram("int total;"
                                     "void bump(int v) { goto L; return; L: total += v; }"
                                     "int main(void) { bump(5); bump(7); put(total); return 0; }"),
      "12 ");
}

TEST(StatementRuns, LoopsAndFallThrough) {
  EXPECT_EQ(testing_support::RunPutProgram(
                "int main(void) { int i, s = 0;"
                "  for (i = 0; i < 10; i++) { if (i & 1) continue; if (i == 8) break; s += i; }"
                "  put(s); put(i);"
                "  for (i = 0; i < 4; i++) switch (i) { case 0: s = 0; case 1: s += 1; break;"
                "    case 2: s += 10; default: s += 100; }"
                "  put(s); return 0; }"),
            "12 8 212 ");
}

// Conditions and increments with jumps of their own, moved by the for loop,
// and a switch in a switch.
TEST(StatementRuns, JumpsInsideMovedAndInsertedCode) {
  EXPECT_EQ(testing_support::RunPutProgram(
                "int main(void) { int i, s = 0, k, n = 0;"
                "  for (i = 0; i < 10 && (i < 5 ? 1 : i != 7); i += (i & 1) ? 2 : 1) s += i;"
                "  put(s); put(i);"
                "  for (k = 0; k < 3; k++) switch (k) { case 0: n += 1; break;"
                "    case 1: switch (n) { case 1: n += 10; break; default: n = 0; } n += 100;"
                "    default: n += 1000; }"
                "  put(n); return 0; }"),
            "9 7 2111 ");
}

TEST(StatementRuns, StaticLocalsRecursionAndLoopScopes) {
  EXPECT_EQ(testing_support::RunPutProgram(
                "int next(void) { static int n = 10; return n++; }"
                "int depth(int k) { int here = k; if (k == 0) return 0;"
                "  return depth(k - 1) + here; }"
                "int main(void) { int s = 0; next(); next(); put(next());"
                "  put(depth(6)); for (int j = 0; j < 4; j++) s += j; put(s); return 0; }"),
            "12 21 6 ");
}

}  // namespace
}  // namespace Keelo
