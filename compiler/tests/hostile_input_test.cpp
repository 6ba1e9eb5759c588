// Hostile source text: nesting deep enough to exhaust the stack, and error
// paths that used to leak reference cycles. Each file must be reported and
// returned from, and the next file must compile as if nothing happened.
#include "compiler/tests/compile_session.h"

namespace Keelo::testing_support {
namespace {

class HostileInput : public CompileSession {};

std::string Repeat(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

TEST_F(HostileInput, DeepNestingIsReportedNotACrash) {
  const std::string cases[] = {
      "int x = " + Repeat("(", 4000) + "1" + Repeat(")", 4000) + ";",
      "int main(void) { int a; a = " + Repeat("-", 8000) + "1; return a; }",
      "int main(void) { return sizeof" + Repeat("(", 2000) + "1" + Repeat(")", 2000) + "; }",
      "int main(void) { " + Repeat("{", 16000) + Repeat("}", 16000) + " return 0; }",
      "int main(void) { " + Repeat("if (1) ", 8000) + "; return 0; }",
      "struct " + Repeat("S{struct ", 8000) + "T*p;" + Repeat("}a;", 8000) + "};",
      "int " + Repeat("(", 8000) + "x" + Repeat(")", 8000) + ";",
      "int x = " + Repeat("1 ? ", 8000) + "1" + Repeat(" : 0", 8000) + ";",
  };
  Write("good.c", "int y = 2;\nvoid __crtStartup(void) { }\n");
  for (const std::string& source : cases) {
    Write("deep.c", source);
    ASSERT_EQ(Compile_Init(1), 0);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Compile_File("deep.c"), -87) << source.substr(0, 40);
    std::string report =
        ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("nesting deeper than 512 levels"), std::string::npos)
        << report.substr(0, 300);
    // A failed internal check stops the file without counting as an error.
    EXPECT_EQ(Compile_File("good.c"), 0);
    EXPECT_EQ(Compile_Exit(), 0);
  }
}

TEST_F(HostileInput, NestingWithinTheBoundCompiles) {
  Write("nested.c", "int x = " + Repeat("(", 100) + "7" + Repeat(")", 100) +
                        ";\n"
                        "int main(void) { " +
                        Repeat("{", 100) + Repeat("}", 100) +
                        " return x; }\n"
                        "void __crtStartup(void) { main(); }\n");
  ASSERT_EQ(Compile_Init(1), 0);
  EXPECT_EQ(Compile_File("nested.c"), 0);
  EXPECT_EQ(Compile_Exit(), 0);
}

// Enumerations and structures refer to themselves through their members; an
// error inside the body, or a qualified copy of the tag, must not leave the
// cycle alive (LeakSanitizer checks this in the sanitizer build).
TEST_F(HostileInput, SelfReferringTypesAreReleased) {
  const char* const cases[] = {
      "enum{I",
      "int f(void){ enum{I",
      "struct P{const struct P*t;};",
      "struct P { int x; volatile struct P *next; } p;",
  };
  for (const char* source : cases) {
    Write("types.c", source);
    ASSERT_EQ(Compile_Init(1), 0);
    ::testing::internal::CaptureStderr();
    Compile_File("types.c");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Compile_Exit(), 0);
  }
}

}  // namespace
}  // namespace Keelo::testing_support
