#include "driver/response_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "scratch_folder.h"

namespace {

using namespace driver;

using Words = std::vector<std::string>;
using namespace std::string_literals;

Words Split(const std::string& line) {
  ArgumentList list;
  std::string text = line;
  SplitResponseLine(list, text.data());
  return Words(list.args.begin(), list.args.end());
}

TEST(ResponseFile, SplitLine) {
  struct Case {
    std::string line;
    Words words;
  } const cases[] = {
      {"-o \"my out.kobj\"", {"-o", "my out.kobj"}},
      {"\"a b\"c d\"", {"a b\"c d"}},  // the inner quote is followed by c: part of the word
      {"abc\"def ghi", {"abc\"def", "ghi"}},
      {"\"open to the end", {"open to the end"}},
      {"\"\" x", {"", "x"}},
      {"\"\"", {""}},
      {"a\t b\v\fc", {"a", "b", "c"}},
      {"\"q\"\tz", {"q", "z"}},
      {"@nested.rsp", {"@nested.rsp"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Split(c.line), c.words) << c.line;
}

class ResponseFileTest : public ::testing::Test {
 protected:
  // Expands the arguments; the words, or the failing index as "fail N". The
  // names of the files read go to `read`.
  Words Expand(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    ArgumentList list;
    int failed = ExpandResponseFiles(static_cast<int>(argv.size()), argv.data(), list);
    Words words(list.args.begin(), list.args.end());
    if (failed >= 0) words.push_back("fail " + std::to_string(failed));
    read = list.filesRead;
    literal.clear();
    for (char* word : list.args)
      if (list.IsLiteral(word)) literal.push_back(word);
    return words;
  }
  Words read, literal;
  ScratchFolder dir_;
};

TEST_F(ResponseFileTest, FilesAreReplacedByTheirWords) {
  std::string build = dir_.Write("build.rsp",
                                 "  -r \"res/a b.mco\"  \r\n"
                                 "\n"
                                 " \t \n"
                                 "-o main.kobj\n"
                                 "@other.rsp\n"
                                 "\"src/main.c\"");
  std::string empty = dir_.Write("empty.rsp", "");
  EXPECT_EQ(Expand({"Keelo", "-v", "@" + build, "x.c", "@" + empty, "y.c"}),
            (Words{"Keelo", "-v", "-r", "res/a b.mco", "-o", "main.kobj", "@other.rsp",
                   "src/main.c", "x.c", "y.c"}));
  EXPECT_EQ(read, (Words{build, empty}));  // the build counts them among its inputs
}

// A line that holds a name in double quotes, escaped as the dependency list
// escapes it, with one blank after them is that one name, taken literally.
// Any other line is an ordinary line of words: without the blank, with a
// double quote or backslash inside that is not escaped, with blanks before.
TEST_F(ResponseFileTest, LiteralLinesAreOneLiteralWord) {
  std::string rsp = dir_.Write("list.rsp",
                               "\"-x.h\" \n"
                               "\"q\\\" -L notes.txt \\\"r.h\" \r\n"
                               "\"a\\\\b\\nc\\\"d\" \n"
                               "\"q*.h\"\n"
                               "  \"@a\" \n"
                               "-v \"x\" \n"
                               "\"my file.c\" \"other file.c\" \n"
                               "\"C:\\dir\\x.c\" \n"
                               "\"end\\\" \n");
  EXPECT_EQ(Expand({"Keelo", "@" + rsp}),
            (Words{"Keelo", "-x.h", "q\" -L notes.txt \"r.h", "a\\b\nc\"d", "q*.h", "@a", "-v", "x",
                   "my file.c", "other file.c", "C:\\dir\\x.c", "end\\"}));
  EXPECT_EQ(literal, (Words{"-x.h", "q\" -L notes.txt \"r.h", "a\\b\nc\"d"}));
}

TEST_F(ResponseFileTest, FirstFileThatCannotBeOpenedStops) {
  std::string good = dir_.Write("good.rsp", "a\n");
  EXPECT_EQ(Expand({"Keelo", "@" + good, "@" + dir_ / "missing.rsp", "@" + good}),
            (Words{"Keelo", "a", "fail 2"}));
  EXPECT_EQ(read, Words{good});
  EXPECT_EQ(Expand({"Keelo", "@"}), (Words{"Keelo", "fail 1"}));
  EXPECT_EQ(Expand({"Keelo", "@" + dir_.Path()}), (Words{"Keelo", "fail 1"}));  // a folder
}

// Only a regular file is a response file: a pipe without a writer and a
// device that never ends fail at once, as a missing file does.
TEST_F(ResponseFileTest, OnlyRegularFilesAreRead) {
  const std::string fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null")})
    EXPECT_EQ(Expand({"Keelo", "x", "@" + path}), (Words{"Keelo", "x", "fail 2"})) << path;
}

// A word ends at a zero byte, and so does what is kept of its line.
TEST_F(ResponseFileTest, ZeroByteEndsTheLine) {
  std::string rsp =
      dir_.Write("zero.rsp", "a b\0 c d\n\0e\n  \0\nf\0"s + std::string(100000, '\0') + "g\nh\n");
  EXPECT_EQ(Expand({"Keelo", "@" + rsp}), (Words{"Keelo", "a", "b", "f", "h"}));
}

TEST_F(ResponseFileTest, LongLinesAndManyWords) {
  std::string longWord(5000, 'w');
  std::string text;
  for (int i = 0; i < 300; ++i) text += "f" + std::to_string(i) + ".c ";
  std::string rsp = dir_.Write("many.rsp", text + "\n" + longWord + "\n");
  Words words = Expand({"Keelo", "@" + rsp});
  ASSERT_EQ(words.size(), 302u);
  EXPECT_EQ(words[1], "f0.c");
  EXPECT_EQ(words[300], "f299.c");
  EXPECT_EQ(words[301], longWord);
}

}  // namespace
