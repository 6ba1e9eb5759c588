// Small programs compiled, linked and run in the simulator; each prints with
// put(), which sends a number to the serial console, and the test compares
// the numbers printed.
#include "compiler/tests/program_runner.h"

#include <gtest/gtest.h>

namespace {

using testing_support::CompileAndRun;

// Source text of put(), placed in front of the first source of each case. _Send232D16 prints the
// 16-bit value as an unsigned number and a blank, so a negative result shows as 65536 plus its
// value: put(-3) gives "65533 ". The text ends in a line end, so the case's own source starts on a
// fresh line.
const char* const kPut = "void put(int v) { _Send232D16(v); }\n";

// The program's output without the simulator's trace lines of library calls.
std::string WithoutTrace(std::string output) {
  // Each round removes one trace, then searches again from the start, because erasing shifts the
  // rest of the text. The loop ends because each round takes out at least the marker it found.
  for (size_t at; (at = output.find("drovin::")) != std::string::npos;) {
    // The search for the line end starts at the marker, not at the start of the line: a trace can
    // follow numbers already printed on the same line, and those must stay.
    size_t end = output.find('\n', at);
    // The line end goes with the trace, which joins the output before and after it. In "1
    // drovin::f\n2 " the marker is at 2 and the line end at 11, so 10 characters go and "1 2 " is
    // left. A trace without a line end is cut to the end of the text. That case needs its own
    // branch: npos + 1 wraps to 0, so with the marker at position 0 the count would be 0, nothing
    // would be erased and the loop would not end.
    output.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  }
  // Blanks and line ends outside the traces are kept, at the front as well, so the expected text
  // has to match them exactly.
  return output;
}

// One row of the table. The name becomes part of the test's name, so it must be unique and consist
// of letters, digits and underscores. There must be at least one source, since the test writes to
// sources[0]. The expected text includes the blank after the last number.
struct ProgramCase {
  const char* name;
  std::vector<std::string> sources;  // the first one gets put()
  const char* expected;
};

// The fixture holds no state of its own. Every row is built and run separately, so the rows don't
// depend on their order.
class Programs : public ::testing::TestWithParam<ProgramCase> {};

// Runs once per row: put() is added, the sources are compiled, linked and simulated together, the
// traces are removed, and the remaining text is compared as a whole.
TEST_P(Programs, PrintWhatTheyCompute) {
  // A copy, because GetParam() returns a const reference to the row and the first source is about
  // to be changed.
  std::vector<std::string> sources = GetParam().sources;
  // Only the first source gets the definition, since a program may define an external function
  // only once. A further source that wants to print has to declare put() itself.
  sources[0] = kPut + sources[0];
  // When the build fails, CompileAndRun returns "BUILD FAILED:" and the diagnostics instead of
  // program output, so the mismatch reported here shows the compiler's messages.
  EXPECT_EQ(WithoutTrace(CompileAndRun(sources)), GetParam().expected);
}

// The expected values follow the target's sizes: int and pointers take 2 bytes, long takes 4, and
// structures have no padding, so struct P is 2 + 1 + 4 = 7 bytes. Results that don't fit an int
// are cut to 16 bits: (int)70000L is 4464. In SwitchInsideALoopWithContinue, i = 1 adds 110, i = 3
// adds nothing because continue skips the += 100, and the other four values add 101 each: 110 +
// 404 = 514.
const ProgramCase kPrograms[] = {
    {"Arithmetic",
     {"int main(void) { int a = 7, b = 3; put(a + b); put(a - b); put(a * b); put(a / b);"
      " put(a % b); put(-a / 2); put(a << 3); put(-16 >> 2); put(b - a); return 0; }"},
     "10 4 21 2 1 65533 56 65532 65532 "},
    {"LoopsWithBreakAndContinue",
     {"int main(void) { int i; int s = 0;"
      "  for (i = 0; i < 10; i++) { if (i == 7) continue; if (i % 2 == 0) continue; s += i; }"
      "  put(s); i = 0; while (1) { i++; if (i > 5) break; } put(i);"
      "  do { i--; } while (i > 2); put(i); return 0; }"},
     "18 6 2 "},
    {"SwitchWithFallThroughAndNegativeKey",
     {"int f(int k) { int r = 0; switch (k) { case 1: r += 1; case 2: r += 2; break;"
      "  case -1: r = 100; break; default: r = 50; } return r; }"
      "int main(void) { put(f(1)); put(f(2)); put(f(-1)); put(f(9)); return 0; }"},
     "3 2 100 50 "},
    {"SwitchInsideALoopWithContinue",
     {"int main(void) { int i, n = 0; for (i = 0; i < 6; i++) { switch (i) { case 3: continue;"
      "  case 1: n += 10; break; default: n += 1; } n += 100; } put(n); return 0; }"},
     "514 "},
    {"Recursion",
     {"int fact(int n) { if (n <= 1) return 1; return n * fact(n - 1); }"
      "int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }"
      "int main(void) { put(fact(7)); put(fib(10)); return 0; }"},
     "5040 55 "},
    {"StaticLocalsKeepTheirValue",
     {"int counter(void) { static int n; n++; return n; }"
      "int main(void) { put(counter()); put(counter()); put(counter()); return 0; }"},
     "1 2 3 "},
    {"StructuresArraysAndLongs",
     {"struct P { int x; char c; long l; };"
      "struct P ps[3];"
      "int main(void) { struct P *p = &ps[2]; ps[1].x = 5; p->l = 70000; p->l *= 3;"
      "  put(sizeof(struct P)); put(ps[1].x); put((int)(ps[2].l / 1000)); put(p - ps); return 0; "
      "}"},
     "7 5 210 2 "},
    {"StringsAndPointers",
     {"char buf[16];"
      "int main(void) { char *p = \"hi!\"; while (*p) _Put232(*p++);"
      "  strcpy(buf, \"hello\"); put(strlen(buf)); return 0; }"},
     "hi!5 "},
    {"GotoIntoAndOutOfASwitch",
     {"int main(void) { int k = 0, n = 0;"
      " again: switch (k) { case 0: n += 1; goto next; case 1: inside: n += 10; break; }"
      " if (k < 2) { k++; goto again; } put(n); return 0;"
      " next: k = 1; goto inside; }"},
     "11 "},
    {"SeveralFilesWithExternAndStatic",
     {"extern int shared; int twice(int); static int local(void) { return 1; }"
      "int main(void) { put(twice(shared) + local()); return 0; }",
      "int shared = 5; static int local(void) { return 100; } int twice(int v) { return v * 2 + "
      "local(); }"},
     "111 "},
    {"GlobalInitialisers",
     {"int a[4] = {1, 2, 3}; char s[] = \"abc\"; struct { char c; int i; } st = { 'x', -2 };"
      "long big = 123456L;"
      "int main(void) { put(a[0] + a[1] + a[2] + a[3]); put(sizeof(s)); put(st.c); put(st.i);"
      "  put((int)(big % 1000)); return 0; }"},
     "6 4 120 65534 456 "},
    {"CompoundAssignmentsOfEveryKind",
     {"int main(void) { int a = 100; unsigned int u = 40000; long l = -5;"
      "  a += 5; put(a); a -= 10; put(a); a *= 3; put(a); a /= 4; put(a); a %= 7; put(a);"
      "  a <<= 4; put(a); a >>= 2; put(a); a |= 0x100; put(a); a &= 0x1F0; put(a); a ^= 0xFF; "
      "put(a);"
      "  u /= 3; put(u); u >>= 1; put(u); l *= 100000; put((int)(l / 1000)); l %= 7; put((int)l);"
      "  return 0; }"},
     "105 95 285 71 1 16 4 260 256 511 13333 6666 65036 65532 "},
    {"IncrementsAndDecrements",
     {"char c = 'a'; long n = 65535;"
      "int main(void) { int i = 5; int *p = &i; int v[3] = {10, 20, 30}; int *q = v;"
      "  put(i++); put(i); put(++i); put(i--); put(--i); put((*p)++); put(i);"
      "  put(*q++); put(*q); put(*++q); put(c++); put(c); put(--c);"
      "  n++; put((int)(n >> 16)); put((int)n); return 0; }"},
     "5 6 7 7 5 5 6 10 20 30 97 98 97 1 0 "},
    // A && or || yields the value of the operand evaluated last; comparisons
    // and ! yield the VM's truth value 0xFFFF.
    {"LogicalOperatorsShortCircuit",
     {"int calls;"
      "int t(int v) { calls++; return v; }"
      "int main(void) { put(t(0) && t(1)); put(calls); put(t(1) || t(0)); put(calls);"
      "  put(t(1) && t(2)); put(calls); put(!t(0)); put(!5); put(3 > 2 && 2 > 3 || 1); return 0; "
      "}"},
     "0 1 1 2 2 4 65535 0 1 "},
    {"ConditionalAndCommaOperators",
     {"int main(void) { int a = 3, b; long l = 7; b = (a++, a + 10); put(b);"
      "  put(a > 3 ? 111 : 222); put(a < 3 ? 1 : a == 4 ? 2 : 3);"
      "  put((int)(a ? l : 70000L)); put((int)((a - 4 ? l : 70000L) / 10)); return 0; }"},
     "14 111 2 7 7000 "},
    {"UnsignedSignedAndCharConversions",
     {"int main(void) { unsigned int u = 65535; int i = -1; char c = -3; unsigned char uc = 250;"
      "  long l = i; unsigned long ul = u;"
      "  put(u > 1); put(i < 1); put(c); put(uc + 10); put((char)300); put((int)(l >> 16));"
      "  put((int)(ul >> 8)); put(u / 2); put(i / 2); put(u % 7); put(-7 % 3);"
      "  put(c >> 1); put(uc >> 1); return 0; }"},
     "65535 65535 65533 260 44 65535 255 32767 0 1 65535 65534 125 "},
    {"EnumsTypedefsAndUnions",
     {"enum Colour { RED, GREEN = 5, BLUE };"
      "typedef unsigned char byte; typedef struct { byte lo; byte hi; } Pair;"
      "union Word { unsigned int w; Pair p; };"
      "int main(void) { union Word x; enum Colour c = BLUE; byte b = 200; Pair pr;"
      "  x.w = 0x1234; put(x.p.lo); put(x.p.hi); put(sizeof(union Word)); put(c); put(GREEN);"
      "  put(b + b); pr.lo = 1; pr.hi = 2; put(pr.hi * 10 + pr.lo); put(sizeof(Pair)); return 0; "
      "}"},
     "52 18 2 6 5 400 21 2 "},
    {"NestedStructuresAndPointerMembers",
     {"struct In { char tag; int v[2]; };"
      "struct Out { long id; struct In in; struct In *next; };"
      "struct Out a, b;"
      "int sum(struct Out *o) { return o->in.v[0] + o->in.v[1] + o->next->v[1]; }"
      "int main(void) { a.in.v[0] = 1; a.in.v[1] = 2; b.in.v[1] = 40; a.next = &b.in;"
      "  a.next = &b.in; put(sizeof(struct Out)); put(sizeof(a.in));"
      "  put(a.in.v[0] + a.in.v[1] + a.next->v[1]); b = a; put(b.in.v[1]); return 0; }"},
     "11 5 43 2 "},
    {"FunctionPointers",
     {"int add(int a, int b) { return a + b; } int mul(int a, int b) { return a * b; }"
      "int (*ops[2])(int, int);"
      "int apply(int (*f)(int, int), int x) { return f(x, x); }"
      "int main(void) { int (*g)(int, int) = mul; ops[0] = add; ops[1] = g;"
      "  put(apply(add, 4)); put(apply(g, 5));"
      "  put(ops[1](6, 7)); put((*ops[0])(1, 2)); return 0; }"},
     "8 25 42 3 "},
    {"ArraysOfPointersAndTwoDimensions",
     {"int grid[3][4]; char *names[] = { \"ab\", \"cde\" };"
      "int main(void) { int r, c, s = 0; for (r = 0; r < 3; r++) for (c = 0; c < 4; c++) "
      "grid[r][c] = r * 10 + c;"
      "  for (r = 0; r < 3; r++) s += grid[r][3]; put(s); put(sizeof(grid)); put(sizeof(grid[1]));"
      "  put(names[1][2]); put(strlen(names[0]) + strlen(names[1])); return 0; }"},
     "39 24 8 101 5 "},
    {"LibraryCallsThroughTheDeclarations",
     {"char a[8], b[8];"
      "int main(void) { div_t d; strcpy(a, \"abc\"); strcpy(b, \"abd\"); put(strcmp(a, b) + 1);"
      "  put(memcmp(a, a, 3)); put(strchr(a, 'c') - a); put(atoi(\"-42\")); put(abs(-9));"
      "  d = div(-7, 2); put(d.quot); put(d.rem); put((int)labs(-70000L) - 4464);"
      "  put((int)(strtol(\"123456\", 0, 10) / 1000)); _Send232H8(0xAB); return 0; }"},
     "0 0 2 65494 9 65533 65535 0 123 AB "},
    {"WhileDoAndNestedBreaks",
     {"int main(void) { int i = 0, j, n = 0;"
      "  while (i < 5) { j = 0; do { if (j == 3) break; n++; j++; } while (1); i++; if (i == 4) "
      "break; }"
      "  put(n); put(i); for (;;) { n--; if (n < 10) break; } put(n); return 0; }"},
     "12 4 9 "},
    // No object and no string literal of a program sits at the null address.
    {"FirstGlobalIsNoNullPointer",
     {"int first;"
      "int main(void) { int *p = &first; put(p == (void *)0); put(p ? 1 : 2); put(!p); return 0; "
      "}"},
     "0 1 0 "},
    {"FirstStringLiteralIsNoNullPointer",
     {"int main(void) { char *s = \"abc\"; put(s == (void *)0); put(s ? 1 : 2); put(*s); return 0; "
      "}"},
     "0 1 97 "},
    {"ListWhoseFirstNodeIsThePoolsFirst",
     {"struct Node { int v; struct Node *next; };"
      "struct Node pool[3]; int used;"
      "struct Node *head, *tail;"
      "void append(int v) { struct Node *n = &pool[used++]; n->v = v; n->next = (void *)0;"
      "  if (!head) head = n; else tail->next = n; tail = n; }"
      "int main(void) { struct Node *p; int count = 0, sum = 0;"
      "  append(1); append(20); append(300);"
      "  for (p = head; p; p = p->next) { count++; sum += p->v; }"
      "  put(count); put(sum); put(head == &pool[0]); return 0; }"},
     "3 321 65535 "},
};

// ValuesIn takes the whole array, so a new row in the table becomes a test without further
// registration. The lambda names each test after its row instead of its index, for example
// EndToEnd/Programs.PrintWhatTheyCompute/Recursion, which keeps test filters valid when rows are
// inserted or moved.
INSTANTIATE_TEST_SUITE_P(EndToEnd, Programs, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
