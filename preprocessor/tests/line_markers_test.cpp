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
  EXPECT_EQ(DecodeQuotedName("\"q\\nq\vq/h.h\""), "q\nq\vq/h.h");  // as cpp writes a line feed
}

}  // namespace

namespace {

// Texts made of the same bytes under other names compare equal once each
// name is the number of its file; the forced header left out goes with the
// marker back to the command line; a text that names another file has none.
TEST(LineMarkers, FileNumbersInPlaceOfNames) {
  const std::string made =
      "# 0 \"m.c\"\n# 0 \"<built-in>\"\n# 0 \"<command-line>\"\n# 1 \"./kit/h.h\" 1\nint h;\n"
      "# 0 \"<command-line>\" 2\n# 1 \"m.c\"\nint m;";
  const std::string probed =
      "# 0 \"/w/in/m.c\"\n# 0 \"<built-in>\"\n# 0 \"<command-line>\"\n# 1 \"/w/poison.h\" 1\n"
      "       \n# 9 \"/w/poison.h\"\n\n# 0 \"<command-line>\" 2\n# 1 \"/w/h1\" 1\nint h;\n"
      "# 0 \"<command-line>\" 2\n# 1 \"/w/in/m.c\"\nint m;\n";
  const auto a = embrith::TextWithFileNumbers(made, {"m.c", "kit/h.h"}, "");
  const auto b = embrith::TextWithFileNumbers(probed, {"/w/in/m.c", "/w/h1"}, "/w/poison.h");
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(*a,
            "# 0 #0\n# 0 \"<built-in>\"\n# 0 \"<command-line>\"\n# 1 #1 1\nint h;\n"
            "# 0 \"<command-line>\" 2\n# 1 #0\nint m;\n");
  EXPECT_FALSE(embrith::TextWithFileNumbers(made, {"m.c"}, ""));
  EXPECT_NE(embrith::TextWithFileNumbers(made, {"kit/h.h", "m.c"}, ""), a);
}

}  // namespace
