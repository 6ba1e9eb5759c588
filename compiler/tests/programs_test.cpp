// Small programs compiled, linked and run in the simulator; each prints with
// put(), which sends a number to the serial console, and the test compares
// the numbers printed.
#include "compiler/tests/program_runner.h"

#include <gtest/gtest.h>


namespace {

using testing_support::CompileAndRun;

const char* const kPut = "void put(int v) { _Send232D16(v); }\n";

// The program's output without the simulator's trace lines of library calls.
std::string WithoutTrace(std::string output) {
  for (size_t at; (at = output.find("drovin::")) != std::string::npos;) {
    size_t end = output.find('\n', at);
    output.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  }
  return output;
}

struct ProgramCase {
  const char* name;
  std::vector<std::string> sources;  // the first one gets put()
  const char* expected;
};

class Programs : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(Programs, PrintWhatTheyCompute) {
  std::vector<std::string> sources = GetParam().sources;
  sources[0] = kPut + sources[0];
  EXPECT_EQ(WithoutTrace(CompileAndRun(sources)), GetParam().expected);
}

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
      "  put(sizeof(struct P)); put(ps[1].x); put((int)(ps[2].l / 1000)); put(p - ps); return 0; }"},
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
      "int shared = 5; static int local(void) { return 100; } int twice(int v) { return v * 2 + local(); }"},
     "111 "},
    {"GlobalInitialisers",
     {"int a[4] = {1, 2, 3}; char s[] = \"abc\"; struct { char c; int i; } st = { 'x', -2 };"
      "long big = 123456L;"
      "int main(void) { put(a[0] + a[1] + a[2] + a[3]); put(sizeof(s)); put(st.c); put(st.i);"
      "  put((int)(big % 1000)); return 0; }"},
     "6 4 120 65534 456 "},
};

INSTANTIATE_TEST_SUITE_P(EndToEnd, Programs, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
