#include "preprocessor/line_markers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using embrith::ConvertCppOutput;
using embrith::DecodeQuotedName;

TEST(LineMarkers, CppOutputBecomesCompilerInput) {
  const std::string cpp =
      "# 0 \"main.c\"\n"
      "# 0 \"<built-in>\"\n"
      "# 0 \"<command-line>\"\n"
      "# 1 \"/kit/include/sys/vm_stdinc.h\" 1\n"
      "int f;\n"
      "# 0 \"<command-line>\" 2\n"
      "# 1 \"main.c\"\n"
      "#  1 \"sub dir/a\\\"b.h\" 1 3 4\n"
      "int a;\n"
      "# 2 \"main.c\" 2\n"
      "#pragma foo\n"
      "  #ident \"v\"\n"
      "int x = 1 # 2;\n"
      "#include_next_is_not_blanked\n"
      "#pragmatic\n"
      "# 7 \"unterminated\n"
      "last";
  const std::string expected =
      "#line 0 \"main.c\"\n"
      "#line 0 \"<built-in>\"\n"
      "#line 0 \"<command-line>\"\n"
      "#line 1 \"/kit/include/sys/vm_stdinc.h\"\n"
      "int f;\n"
      "#line 0 \"<command-line>\"\n"
      "#line 1 \"main.c\"\n"
      "#line 1 \"sub dir/a\\\"b.h\"\n"
      "int a;\n"
      "#line 2 \"main.c\"\n"
      "\n"
      "\n"
      "int x = 1 # 2;\n"
      "#include_next_is_not_blanked\n"
      "#pragmatic\n"
      "# 7 \"unterminated\n"
      "last";
  embrith::ConvertedText out = ConvertCppOutput(cpp);
  EXPECT_EQ(out.text, expected);
  EXPECT_EQ(out.files,
            (std::vector<std::string>{"main.c", "/kit/include/sys/vm_stdinc.h", "sub dir/a\"b.h"}));
}

TEST(LineMarkers, DecodeQuotedName) {
  EXPECT_EQ(DecodeQuotedName("\"plain.c\""), "plain.c");
  EXPECT_EQ(DecodeQuotedName("\"a\\\\b\\\"c\""), "a\\b\"c");
  EXPECT_EQ(DecodeQuotedName("\"\\101\\0121\\7\""), std::string("A\n1\7"));
  EXPECT_EQ(DecodeQuotedName("\"\""), "");
}

}  // namespace
