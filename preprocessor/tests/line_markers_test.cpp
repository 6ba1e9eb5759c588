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
      "# 1 \"<h.h\" 1\n"
      "# 1 \"main.c\" 2\n"
      "# 1 \"ghost.h\"\n"
      " # 7 \"phantom.c\" 1\n"
      "# 3 \"tr\r.c\" 1\n"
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
      "#line 1 \"<h.h\"\n"
      "#line 1 \"main.c\"\n"
      "#line 1 \"ghost.h\"\n"
      " # 7 \"phantom.c\" 1\n"
      "#line 3 \"tr\\r.c\"\n"
      "\n"
      "\n"
      "int x = 1 # 2;\n"
      "#include_next_is_not_blanked\n"
      "#pragmatic\n"
      "# 7 \"unterminated\n"
      "last";
  embrith::ConvertedText out = ConvertCppOutput(cpp);
  EXPECT_EQ(out.text, expected);
  // The files read: the main file and those entered; not cpp's own names, a
  // #line name or a line that only looks like a marker.
  EXPECT_EQ(out.files, (std::vector<std::string>{"main.c", "/kit/include/sys/vm_stdinc.h",
                                                 "sub dir/a\"b.h", "<h.h", "tr\r.c"}));
  // A main file of any name is read.
  EXPECT_EQ(ConvertCppOutput("# 0 \"<built-in>\"\n# 0 \"<built-in>\"\n").files,
            (std::vector<std::string>{"<built-in>"}));
}

TEST(LineMarkers, DecodeQuotedName) {
  EXPECT_EQ(DecodeQuotedName("\"plain.c\""), "plain.c");
  EXPECT_EQ(DecodeQuotedName("\"a\\\\b\\\"c\""), "a\\b\"c");
  EXPECT_EQ(DecodeQuotedName("\"\\101\\0121\\7\""), std::string("A\n1\7"));
  EXPECT_EQ(DecodeQuotedName("\"\""), "");
  EXPECT_EQ(DecodeQuotedName("\"q\\nq\vq/h.h\""), "q\nq\vq/h.h");  // as cpp writes a line feed
  EXPECT_EQ(DecodeQuotedName("\"t\\r\\n\r.c\""), "t\r\n\r.c");
}

}  // namespace

namespace {

// The text of copies, with each copy's name in the markers renamed as the
// file itself is named (odd bytes quoted as cpp quotes them) and the left-out
// headers gone with the marker back to the command line, is the text the
// files themselves give; a text that names another file has none.
TEST(LineMarkers, CopiesRenamedAsTheirFiles) {
  const std::string odd = "/k\\it/\"q\nh.h";
  const std::string made =
      "# 0 \"m.c\"\n# 0 \"<built-in>\"\n# 0 \"<command-line>\"\n# 1 \"/k\\\\it/\\\"q\\nh.h\" 1\n"
      "int h;\n# 0 \"<command-line>\" 2\n# 1 \"m.c\"\nint m;";
  const std::string probed =
      "# 0 \"m.c\"\n# 0 \"<built-in>\"\n# 0 \"<command-line>\"\n# 1 \"/w/poison.h\" 1\n"
      "       \n# 2 \"/w/poison.h\" 3\n\n# 0 \"<command-line>\" 2\n# 1 \"/w/macros.h\" 1\n\n"
      "# 0 \"<command-line>\" 2\n# 1 \"/w/c1/h.h\" 1\nint h;\n# 0 \"<command-line>\" 2\n# 1 "
      "\"m.c\"\nint m;";
  const std::vector<embrith::MarkedFile> files = {{"m.c", "m.c"}, {"/w/c1/h.h", odd}};
  const std::vector<std::string> skipped = {"/w/poison.h", "/w/macros.h"};
  EXPECT_EQ(embrith::RenameMarkedFiles(probed, files, skipped), made);
  EXPECT_EQ(embrith::RenameMarkedFiles(made, {{"m.c", "m.c"}, {odd, odd}}, {}), made);
  EXPECT_FALSE(embrith::RenameMarkedFiles(probed, {files[0]}, skipped));
  EXPECT_FALSE(embrith::RenameMarkedFiles(probed, files, {"/w/poison.h"}));
  EXPECT_EQ(DecodeQuotedName(embrith::QuotedName(odd)), odd);
}

}  // namespace
