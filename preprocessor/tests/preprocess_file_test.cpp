// The exported functions on real sources, with GCC's cpp as the child process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "preprocessor/embrith.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PreprocessFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "embrithXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    old_ = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    Preprocess_Init();
  }
  void TearDown() override {
    Preprocess_Exit();
    ASSERT_EQ(chdir(old_.c_str()), 0);
    std::filesystem::remove_all(dir_);
  }
  void Write(const std::string& name, const std::string& text) {
    std::filesystem::path path = std::filesystem::path(dir_) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // Preprocess_File with standard error captured.
  int Run(const char* input, const char* output, std::string& diagnostics) {
    std::fflush(stderr);
    int saved = dup(2);
    FILE* capture = std::tmpfile();
    dup2(fileno(capture), 2);
    int errors = Preprocess_File(input, output);
    dup2(saved, 2);
    close(saved);
    std::rewind(capture);
    std::stringstream text;
    for (int c; (c = std::fgetc(capture)) != EOF;) text.put(static_cast<char>(c));
    std::fclose(capture);
    diagnostics = text.str();
    return errors;
  }
  std::string dir_, old_;
};

// Where each line of the converted text comes from, by the #line markers:
// "file:line" of every line that holds the given word.
std::string PlaceOf(const std::string& text, const std::string& word) {
  std::istringstream in(text);
  std::string line, file = "?", places;
  int number = 1;
  while (std::getline(in, line)) {
    if (line.rfind("#line ", 0) == 0) {
      std::istringstream marker(line.substr(6));
      marker >> number >> file;
      continue;
    }
    if (line.find(word) != std::string::npos) places += file + ":" + std::to_string(number) + " ";
    ++number;
  }
  return places;
}

TEST_F(PreprocessFileTest, OptionsAndLineNumbers) {
  Write("kit/include/sys/stdinc.h", "int forced_decl;\n");
  Write("kit/include/sys/lib.h", "int lib_decl;\n");
  Write("inc/util.h", "#pragma once\nint util_decl = VALUE;\n");
  Write("main.c",
        "#include \"util.h\"\n"
        "#include <sys/lib.h>\n"
        "#pragma anything\n"
        "/* a comment\n   over two lines */\n"
        "#ifdef GONE\nint gone;\n#endif\n"
        "int target = VALUE;\n");
  Preprocess_Option(kPreprocessSystemInclude, (dir_ + "/kit/include").c_str());
  Preprocess_Option(kPreprocessForcedHeader, (dir_ + "/kit/include/sys/stdinc.h").c_str());
  Preprocess_Option(kPreprocessInclude, "inc");
  Preprocess_Option(kPreprocessDefine, "VALUE=42");
  Preprocess_Option(kPreprocessDefine, "GONE");
  Preprocess_Option(kPreprocessUndefine, "GONE");
  EXPECT_EQ(Preprocess_Option(3, "x"), -1);
  std::string diagnostics;
  ASSERT_EQ(Run("main.c", "main.i", diagnostics), 0) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  std::string text = ReadFile("main.i");
  EXPECT_EQ(text.find("# "), std::string::npos) << text;  // no cpp markers left
  EXPECT_EQ(text.find("pragma"), std::string::npos) << text;
  EXPECT_EQ(PlaceOf(text, "target"), "\"main.c\":9 ");
  EXPECT_NE(text.find("int target = 42;"), std::string::npos);
  EXPECT_EQ(PlaceOf(text, "util_decl"), "\"inc/util.h\":2 ");
  EXPECT_EQ(PlaceOf(text, "forced_decl"), "\"" + dir_ + "/kit/include/sys/stdinc.h\":1 ");
  EXPECT_EQ(PlaceOf(text, "lib_decl"), "\"" + dir_ + "/kit/include/sys/lib.h\":1 ");
  EXPECT_EQ(PlaceOf(text, "gone"), "");
}

TEST_F(PreprocessFileTest, ByteOrderMarkIsKept) {
  Write("utf8.c", "\xEF\xBB\xBF" "char s[] = \"h\xC3\xA9\";\n");
  Write("latin1.c", "char s[] = \"h\xE9\";\n");
  std::string diagnostics;
  ASSERT_EQ(Run("utf8.c", "utf8.i", diagnostics), 0) << diagnostics;
  ASSERT_EQ(Run("latin1.c", "latin1.i", diagnostics), 0) << diagnostics;
  EXPECT_EQ(ReadFile("utf8.i").rfind("\xEF\xBB\xBF#line 0 \"utf8.c\"\n", 0), 0u);
  EXPECT_NE(ReadFile("utf8.i").find("\"h\xC3\xA9\""), std::string::npos);
  EXPECT_EQ(ReadFile("latin1.i").rfind("#line 0 \"latin1.c\"\n", 0), 0u);
  EXPECT_NE(ReadFile("latin1.i").find("\"h\xE9\""), std::string::npos);
}

TEST_F(PreprocessFileTest, ErrorsAreCountedAndShown) {
  Write("two.c", "#error first\n#warning only a warning\nint x;\n#error second\n");
  Write("missing_header.c", "#include \"nowhere.h\"\n");
  Write("-dash.c", "int ok;\n");
  struct Case {
    const char* input;
    int errors;
    const char* shown;
  } const cases[] = {
      {"two.c", 2, "two.c:4:2: error: #error second"},
      {"missing_header.c", 1, "nowhere.h: No such file or directory"},
      {"absent.c", 1, "absent.c: No such file or directory"},
      {"-dash.c", 0, ""},
  };
  for (const auto& c : cases) {
    std::string diagnostics;
    EXPECT_EQ(Run(c.input, "out.i", diagnostics), c.errors) << c.input;
    EXPECT_NE(diagnostics.find(c.shown), std::string::npos) << diagnostics;
  }
  EXPECT_EQ(Preprocess_File(nullptr, "out.i"), 1);
}

TEST_F(PreprocessFileTest, DependencyListNamesEveryFileOnce) {
  Write("inc/a.h", "int a;\n");
  Write("sp ace/b.h", "int b;\n");
  Write("one.c", "#include \"inc/a.h\"\n#include \"sp ace/b.h\"\n");
  Write("two.c", "#include \"inc/a.h\"\n");
  Preprocess_Option(kPreprocessDependencyList, "deps.txt");
  std::string diagnostics;
  ASSERT_EQ(Run("one.c", "1.i", diagnostics), 0);
  ASSERT_EQ(Run("two.c", "2.i", diagnostics), 0);
  EXPECT_EQ(ReadFile("deps.txt"), "one.c\ninc/a.h\n\"sp ace/b.h\"\ntwo.c\n");

  // A new Init forgets the list and its files.
  Preprocess_Init();
  ASSERT_EQ(Run("two.c", "2.i", diagnostics), 0);
  EXPECT_EQ(ReadFile("deps.txt"), "one.c\ninc/a.h\n\"sp ace/b.h\"\ntwo.c\n");
  // Exit leaves a written list as it is.
  EXPECT_EQ(Preprocess_Exit(), 0);
  EXPECT_EQ(ReadFile("deps.txt"), "one.c\ninc/a.h\n\"sp ace/b.h\"\ntwo.c\n");
}

// With no source at all the list is written empty at the end, so that the
// tags generator finds it.
TEST_F(PreprocessFileTest, DependencyListOfNoSourceIsEmpty) {
  Preprocess_Init();
  Preprocess_Option(kPreprocessDependencyList, "deps.txt");
  EXPECT_FALSE(std::filesystem::exists("deps.txt"));
  EXPECT_EQ(Preprocess_Exit(), 0);
  ASSERT_TRUE(std::filesystem::exists("deps.txt"));
  EXPECT_EQ(ReadFile("deps.txt"), "");
  // Without the option nothing is written.
  std::filesystem::remove("deps.txt");
  Preprocess_Init();
  Preprocess_Exit();
  EXPECT_FALSE(std::filesystem::exists("deps.txt"));
}

}  // namespace
