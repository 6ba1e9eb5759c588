// Merge and link on whole programs: exact image bytes and debug-line text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/tests/compile_session.h"
#include "compiler/tests/program_runner.h"

namespace Keelo {
namespace {

using Bytes = std::vector<uint8_t>;

class LinkerTest : public testing_support::CompileSession {};

// Pieces of an image, as the linker lays it out.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}
// LIFTN: room for the program's data.
Bytes DataRoom(int size) {
  return {0x18, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)};
}
// GADDR address, CONST 0, STOR: a word global cleared.
Bytes ClearWord(int address) {
  return {0x29, static_cast<uint8_t>(address), 0x00, 0x09, 0x00, 0x00, 0x07};
}
// The return frame (CONST 0xFFFF, CONST 0) and the jump to __crtStartup.
Bytes StartUp(int jump) {
  return {0x09, 0xFF, 0xFF, 0x09, 0x00, 0x00, 0x25, static_cast<uint8_t>(jump), 0x00};
}

// A global, an empty __crtStartup and a function nothing calls, placed after
// or before __crtStartup: the unused function goes, the start-up jump still
// lands on __crtStartup.
TEST_F(LinkerTest, GlobalAndEmptyStartupWithAnUnusedFunctionRemoved) {
  const Bytes image = Join({DataRoom(8),
                            {0x29, 0x00, 0x00,   // GADDR 0 (buf)
                             0x1B, 0x08, 0x00},  // ZERO 8
                            StartUp(0),
                            {0x1C, 0x00, 0x00,  // ENTER 0 (__crtStartup)
                             0x1D, 0x23}});     // LEAVE RET
  struct Case {
    const char* source;
    const char* debugLines;
  };
  const Case cases[] = {
      {"char buf[8];\nvoid __crtStartup(void) { }\nvoid idle(void) { }\n",
       "    9 = 2:1 , \"p.c\" \r\n"
       "    9 = 2:1  \r\n"
       "   18 = 2:25 , \"p.c\" \r\n"
       "   18 = 2:25 < __crtStartup \r\n"
       "   22 = 2:27 > __crtStartup \r\n"},
      {"void idle(void) { }\nchar buf[8];\nvoid __crtStartup(void) { }\n",
       "    9 = 3:1 , \"p.c\" \r\n"
       "    9 = 3:1  \r\n"
       "   18 = 3:25 , \"p.c\" \r\n"
       "   18 = 3:25 < __crtStartup \r\n"
       "   22 = 3:27 > __crtStartup \r\n"},
  };
  for (const Case& c : cases) {
    Write("p.c", c.source);
    Build b = BuildProgram({"p.c"});
    EXPECT_EQ(b.link, 0) << b.diagnostics;
    EXPECT_EQ(ReadBytes("out.kobj"), image) << c.source;
    EXPECT_EQ(Read("output.kdbg"), c.debugLines) << c.source;
  }
}

// A called function stays and its call follows it to its image address;
// unused functions before and after __crtStartup go with their debug lines.
TEST_F(LinkerTest, CalledFunctionStaysAndItsAddressIsRelocated) {
  Write("c.c",
        "int count;\n"
        "int twice(int v) { return v + v; }\n"
        "void unused(void) { count = 1; }\n"
        "void __crtStartup(void) {\n"
        "  count = twice(3);\n"
        "}\n"
        "void later(void) { }\n");
  Build b = BuildProgram({"c.c"});
  ASSERT_EQ(b.link, 0) << b.diagnostics;
  const Bytes image = Join({DataRoom(2),
                            ClearWord(0),   // count = 0
                            StartUp(0x11),  // JMP to 36
                            // 19: twice
                            {0x1C, 0x00, 0x00, 0x68, 0x2A, 0x00, 0x00, 0x06, 0x2A, 0x00, 0x00, 0x06,
                             0x2E, 0x24, 0x1D, 0x23, 0x68,
                             // 36: __crtStartup
                             0x1C, 0x00, 0x00, 0x68, 0x29, 0x00, 0x00, 0x0A, 0x1E, 0x02, 0x00, 0x09,
                             0x03, 0x00, 0x2C, 0x13, 0x00,  // CADDR 19
                             0x20, 0x1F, 0x07, 0x1D, 0x23}});
  EXPECT_EQ(ReadBytes("out.kobj"), image);
  EXPECT_EQ(Read("output.kdbg"),
            "   10 = 2:1 , \"c.c\" \r\n"
            "   10 = 2:1  \r\n"
            "   19 = 2:18 , \"c.c\" \r\n"
            "   19 = 2:18 < twice \r\n"
            "   33 = 2:34  \r\n"
            "   35 = 2:34 > twice \r\n"
            "   36 = 4:25 < __crtStartup \r\n"
            "   56 = 6:1  \r\n"
            "   57 = 6:1 > __crtStartup \r\n");
}

// Block entries carry the block scope's name; entries at one address come
// in line order.
TEST_F(LinkerTest, DebugLinesOfBlocksAndStatements) {
  Write("blk.c",
        "int g;\nvoid __crtStartup(void)\n{\n  {\n    int a;\n    a = 1;\n  }\n  g = 2;\n}\n");
  Build b = BuildProgram({"blk.c"});
  ASSERT_EQ(b.link, 0) << b.diagnostics;
  EXPECT_EQ(Read("output.kdbg"),
            "   10 = 2:1 , \"blk.c\" \r\n"
            "   10 = 2:1  \r\n"
            "   19 = 3:1 , \"blk.c\" \r\n"
            "   19 = 3:1 < __crtStartup \r\n"
            "   23 = 4:3 { __crtStartup$1 \r\n"
            "   23 = 5:5  \r\n"
            "   23 = 6:5  \r\n"
            "   31 = 7:3  \r\n"
            "   31 = 7:3 } __crtStartup$1 \r\n"
            "   39 = 9:1  \r\n"
            "   40 = 9:1 > __crtStartup \r\n");
}

TEST_F(LinkerTest, ProgramWithoutGlobalsStillReservesNone) {
  Write("n.c", "void __crtStartup(void) { }\n");
  ASSERT_EQ(BuildProgram({"n.c"}).link, 0);
  EXPECT_EQ(ReadBytes("out.kobj"), Join({DataRoom(0), StartUp(0), {0x1C, 0x00, 0x00, 0x1D, 0x23}}));
}

TEST_F(LinkerTest, MissingStartupIsL001AndNoImage) {
  Write("m.c", "void main(void) { }\n");
  Build b = BuildProgram({"m.c"});
  EXPECT_EQ(b.link, -184);
  EXPECT_EQ(b.diagnostics, "linker error L001 -- external symbol '__crtStartup' not defined\n");
  EXPECT_FALSE(Exists("out.kobj"));
}

// An extern that code never referred to is no error; one referred to only in
// code that was cut again (a sizeof operand) still is.
TEST_F(LinkerTest, UndefinedExternsCountOnlyWhenCodeReferredToThem) {
  struct Case {
    const char* source;
    int link;
    const char* diagnostics;
  };
  const Case cases[] = {
      {"extern int x;\nvoid __crtStartup(void) { }\n", 0, ""},
      {"extern int x;\nvoid __crtStartup(void) { int n; n = sizeof(x); }\n", -184,
       "linker error L001 -- external symbol 'x' not defined\n"},
      {"extern int x;\nvoid __crtStartup(void) { x = 1; }\n", -184,
       "linker error L001 -- external symbol 'x' not defined\n"},
  };
  for (const Case& c : cases) {
    Write("x.c", c.source);
    Build b = BuildProgram({"x.c"});
    EXPECT_EQ(b.link, c.link) << c.source;
    EXPECT_EQ(b.diagnostics, c.diagnostics) << c.source;
  }
}

// String literals fill the image: each adds its length plus 7 bytes to the
// initialisation code (GADDR, INIT, the bytes and the terminator).
std::string ProgramWithLiterals(int total) {
  std::string text = "void __crtStartup(void) {\n";
  for (int i = 0; i < 3; ++i) {
    int n = total / 3 + (i < total % 3 ? 1 : 0);
    text += "  \"" + std::string(n, static_cast<char>('a' + i)) + "\";\n";
  }
  return text + "}\n";
}

TEST_F(LinkerTest, ImageOfExactly65520BytesLinksAndOneMoreIsL002) {
  Write("s.c", ProgramWithLiterals(30));
  Build small = BuildProgram({"s.c"});
  ASSERT_EQ(small.link, 0) << small.diagnostics;
  const int overhead = static_cast<int>(ReadBytes("out.kobj").size()) - 30;
  std::filesystem::remove("out.kobj");

  Write("s.c", ProgramWithLiterals(65520 - overhead));
  Build fits = BuildProgram({"s.c"});
  EXPECT_EQ(fits.link, 0) << fits.diagnostics;
  EXPECT_EQ(ReadBytes("out.kobj").size(), 65520u);
  std::filesystem::remove("out.kobj");

  Write("s.c", ProgramWithLiterals(65521 - overhead));
  Build over = BuildProgram({"s.c"});
  EXPECT_EQ(over.link, -184);
  EXPECT_EQ(over.diagnostics, "linker error L002 -- out of code space\n");
  EXPECT_FALSE(Exists("out.kobj"));
}

// Removal comes before the size check: an unused function can bring a
// program under the limit.
TEST_F(LinkerTest, RemovedFunctionsDoNotCountAgainstTheLimit) {
  Write("s.c", ProgramWithLiterals(30));
  ASSERT_EQ(BuildProgram({"s.c"}).link, 0);
  const int overhead = static_cast<int>(ReadBytes("out.kobj").size()) - 30;
  Write("s.c", ProgramWithLiterals(65520 - overhead) + "void idle(void) { }\n");
  Build b = BuildProgram({"s.c"});
  EXPECT_EQ(b.link, 0) << b.diagnostics;
  EXPECT_EQ(ReadBytes("out.kobj").size(), 65520u);
}

TEST_F(LinkerTest, GlobalDataBeyondWhatTheVmAddressesIsALinkerError) {
  // 65000 bytes of globals and a 600-character literal pooled behind them.
  Write("g.c",
        "char big[65000];\nvoid __crtStartup(void) { \"" + std::string(600, 'x') + "\"; }\n");
  Build b = BuildProgram({"g.c"});
  EXPECT_EQ(b.link, -184);
  EXPECT_EQ(b.diagnostics, "linker error L003 -- out of data space\n");
  EXPECT_FALSE(Exists("out.kobj"));
}

// A far symbol is handed out by name and its placed address goes into every
// FADDR that refers to it.
TEST_F(LinkerTest, FarSymbolPlacedByTheResourceBuilder) {
  Write("f.c",
        "extern far char voice;\n"
        "extern far char unused_voice;\n"
        "far char *p;\n"
        "void __crtStartup(void) { p = &voice; }\n");
  Build b = BuildProgram({"f.c"}, {{"voice", 0x3FFF8}});
  ASSERT_EQ(b.link, 0) << b.diagnostics;
  EXPECT_EQ(b.farSymbols, (std::vector<std::string>{"voice", "unused_voice"}));
  const Bytes image = Join({DataRoom(4),
                            {0x29, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x0E},  // p = 0
                            StartUp(0),
                            {0x1C, 0x00, 0x00, 0x68, 0x29, 0x00, 0x00,  // p
                             0x2D, 0xF8, 0xFF, 0x03, 0x00,              // FADDR voice
                             0x0E, 0x1D, 0x23}});                       // STORL LEAVE RET
  EXPECT_EQ(ReadBytes("out.kobj"), image);

  // Without an address the link reports the symbol that code refers to.
  Build unplaced = BuildProgram({"f.c"});
  EXPECT_EQ(unplaced.link, -184);
  EXPECT_EQ(unplaced.diagnostics, "linker error L001 -- external symbol 'voice' not defined\n");
}

// Library functions whose address is taken get one stub each, after the
// functions: SYSCALL n, RET for a native one; the parameters loaded, SYSOP n,
// VALUE, RET for a builtin one.
TEST_F(LinkerTest, StubsOfLibraryFunctionsWhoseAddressIsTaken) {
  Write("l.c",
        "int snd(int n) __attribute__((native(12)));\n"
        "int mix(int a, long b) __attribute__((builtin(3)));\n"
        "int (*p)(int);\n"
        "int (*q)(int, long);\n"
        "void __crtStartup(void) { p = snd; q = mix; p = snd; }\n");
  Build b = BuildProgram({"l.c"});
  ASSERT_EQ(b.link, 0) << b.diagnostics;
  const Bytes image = Join({DataRoom(4),
                            ClearWord(0),
                            ClearWord(2),  // p = 0, q = 0
                            StartUp(0),
                            {0x1C, 0x00, 0x00,                                // 26: __crtStartup
                             0x68, 0x29, 0x00, 0x00, 0x2C, 0x37, 0x00, 0x07,  // p = the stub at 55
                             0x68, 0x29, 0x02, 0x00, 0x2C, 0x3B, 0x00, 0x07,  // q = the stub at 59
                             0x68, 0x29, 0x00, 0x00, 0x2C, 0x37, 0x00, 0x07,  // the same stub again
                             0x1D, 0x23, 0x21, 0x0C, 0x00, 0x23,              // 55: SYSCALL 12, RET
                             0x2A, 0x00, 0x00, 0x14, 0x06, 0x00,  // 59: PADDR 0, LOADN 6
                             0x22, 0x03, 0x24, 0x23}});           // SYSOP 3, VALUE, RET
  EXPECT_EQ(ReadBytes("out.kobj"), image);
}

// Sources compile into one state: globals of later files follow earlier
// ones, and a string literal is pooled once, after all globals.
TEST_F(LinkerTest, SeveralFilesShareGlobalsAndTheStringPool) {
  Write("a.c", "char *s;\nvoid __crtStartup(void) { s = \"hi\"; }\n");
  Write("b.c", "int n;\nvoid use(void) { char *t; t = \"hi\"; }\n");
  Build b = BuildProgram({"a.c", "b.c"});
  ASSERT_EQ(b.link, 0) << b.diagnostics;
  Bytes image = ReadBytes("out.kobj");
  // LIFTN 7: s (2), n (2), then "hi" at 4.
  ASSERT_GE(image.size(), 29u);
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 3), (Bytes{0x18, 0x07, 0x00}));
  // After the zero fills of s and n: GADDR 4, INIT 3, "hi", 0.
  EXPECT_EQ(Bytes(image.begin() + 17, image.begin() + 26),
            (Bytes{0x29, 0x04, 0x00, 0x1A, 0x03, 0x00, 'h', 'i', 0x00}));
  // Each file keeps its name in the debug lines after later files compiled.
  EXPECT_EQ(Read("output.kdbg"),
            "   10 = 2:1 , \"a.c\" \r\n"
            "   10 = 2:1  \r\n"
            "   17 = 2:1 , \"b.c\" \r\n"
            "   17 = 2:1  \r\n"
            "   35 = 2:25 , \"a.c\" \r\n"
            "   35 = 2:25 < __crtStartup \r\n"
            "   46 = 2:37  \r\n"
            "   47 = 2:37 > __crtStartup \r\n");
}

// Programs whose code is reshaped where jumps meet: conversions inserted at
// the end of a conditional, a for loop's condition moved behind a
// conditional increment, a callee's address moved behind conditional
// arguments, case tables inserted into nested switches left by goto. Each
// prints what it computes in the simulator.
std::string ProgramOutputOf(const std::string& source) {
  std::string out =
      ::testing_support::CompileAndRun({"void put(int v) { _Send232D16(v); }\n" + source});
  for (size_t at; (at = out.find("drovin::")) != std::string::npos;) {
    size_t end = out.find('\n', at);
    out.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  }
  return out.substr(std::min(out.size(), out.find_first_not_of('\n')));
}

TEST_F(LinkerTest, ProgramsWithReshapedJumpsComputeTheRightValues) {
  struct Case {
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {"long g(long v) { return v * 2; }\n"
       "int main(void) { int c = 1; long r; r = (c ? 1 : 2) + g(5); put((int)r); c = 0;"
       " r = (c ? 1 : 2) + g(5); put((int)r); r = g(3) + (c ? 100 : 200); put((int)r);"
       " r = (c ? 7 : 9) + (long)(c ? 1 : 3); put((int)r); return 0; }",
       "11 12 206 12 "},
      {"int main(void) { int i, s = 0;"
       " for (i = 0; i < 10; i = (i < 5) ? i + 1 : i + 2) { if (i == 3) continue; s += i; }"
       " put(s); put(i); return 0; }",
       "28 11 "},
      {"int f(int a, int b) { return a * 10 + b; }\nint g(int a, int b) { return a - b; }\n"
       "int main(void) { int c = 1, d = 0; int (*p)(int, int); put(f(c ? 1 : 2, d ? 3 : 4));"
       " p = c ? f : g; put(p(5, 6)); p = d ? f : g; put(p(5, 6));"
       " put((c ? 1 : 2) + f(d ? 1 : 2, 3)); return 0; }",
       "14 56 65535 24 "},
      {"int main(void) { int i, n = 0; for (i = 0; i < 4; i++) { switch (i) {"
       " case 0: switch (i + 1) { case 1: n += 1; goto next; case 2: n += 1000; } n += 10; break;"
       " case 2: continue; default: n += 100; } next: n += 5; } put(n);"
       " { char ch = 1; long l = 3; int c = 0; ch += c ? 1 : 2; l += c ? 10 : 20; put(ch);"
       " put((int)l); } return 0; }",
       "216 3 23 "},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgramOutputOf(c.source), c.expected) << c.source;
}

// Built with the toolkit's run-time source, the program's data starts
// above a one-byte guard at the null address: the guard is cleared first,
// the program's first global and its first string literal follow it.
TEST(RuntimeImage, NullAddressIsHeldByTheRuntimesGuard) {
  ::testing_support::BuildResult b = ::testing_support::BuildProgram(
      {"int first;\nint main(void) { char *s = \"a\"; return first + *s; }\n"});
  ASSERT_TRUE(b.ok()) << b.diagnostics;
  const Bytes start = {0x18, 0x05, 0x00,                    // LIFTN 5
                       0x29, 0x00, 0x00, 0x03, 0x00, 0x01,  // GADDR 0, CONSTB 0, STORB: the guard
                       0x29, 0x01, 0x00, 0x09, 0x00, 0x00, 0x07,  // GADDR 1, CONST 0, STOR: first
                       0x29, 0x03, 0x00, 0x1A, 0x02, 0x00, 0x61, 0x00,  // GADDR 3, INIT 2 "a"
                       0x09, 0xFF, 0xFF};  // CONST 0xFFFF: the start-up code
  ASSERT_GE(b.image.size(), start.size());
  EXPECT_EQ(Bytes(b.image.begin(), b.image.begin() + start.size()), start);
}

}  // namespace
}  // namespace Keelo
