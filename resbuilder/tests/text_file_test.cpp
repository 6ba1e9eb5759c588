#include "resbuilder/text_file.h"
#include "test_support/scratch_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.Path().empty());
    dir_ = scratch_.Path();
  }
  std::string Write(const std::string& bytes) {
    std::string path = dir_ + "/f" + std::to_string(written_.size());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    written_.push_back(path);
    return path;
  }
  // Every line ReadLine hands out until it returns false.
  std::vector<std::string> Lines(const std::string& bytes, const char* mode = "rt") {
    CTextFile file;
    EXPECT_TRUE(file.Open(Write(bytes).c_str(), mode));
    std::vector<std::string> lines;
    std::string line = "stale";
    while (file.ReadLine(line)) lines.push_back(line);
    EXPECT_EQ(line, "");
    EXPECT_FALSE(file.ReadLine(line));
    return lines;
  }
  pelmora::test::ScratchFolder scratch_;
  std::string dir_;
  std::vector<std::string> written_;
};

TEST_F(TextFileTest, LineEndsAndEmptyLines) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Lines("a\nb"), (V{"a", "b"}));          // last line without a line feed
  EXPECT_EQ(Lines("a\n\nb\n"), (V{"a", "", "b"}));  // empty line inside, none after the last
  EXPECT_EQ(Lines(""), V{});
  EXPECT_EQ(Lines("\n"), V{""});
  EXPECT_EQ(Lines("a\r\nb\r\n"), (V{"a", "b"}));  // text mode drops CR before LF
  EXPECT_EQ(Lines("a\rb\n"), V{"a\rb"});          // a lone CR stays
  EXPECT_EQ(Lines("a\r\n", "rb"), V{"a\r"});      // binary mode keeps it
}

TEST_F(TextFileTest, LongLinesComeWhole) {
  std::string l128(128, 'x'), l300(300, 'y');
  using V = std::vector<std::string>;
  EXPECT_EQ(Lines(l128 + "\n" + l300 + "\n" + l128), (V{l128, l300, l128}));
}

TEST_F(TextFileTest, OpenFailuresAndReopen) {
  CTextFile file;
  std::string line;
  EXPECT_FALSE(file.ReadLine(line));
  EXPECT_EQ(file.Close(), 0);
  EXPECT_FALSE(file.Open((dir_ + "/missing").c_str(), "rt"));
  EXPECT_FALSE(file.Open(dir_.c_str(), "rt"));  // a folder is not a file

  // A second Open closes the first file, also when the new one fails.
  ASSERT_TRUE(file.Open(Write("first\n").c_str(), "rt"));
  EXPECT_FALSE(file.Open((dir_ + "/missing").c_str(), "rt"));
  EXPECT_FALSE(file.ReadLine(line));
  ASSERT_TRUE(file.Open(Write("second\n").c_str(), "rt"));
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line, "second");
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(file.Close(), 0);
}

}  // namespace

// A reader that may use only the start of each line keeps that and drops the
// rest, whatever the line's length: a line feed still ends the line.
TEST(TextFileKeep, LongLinesAreCutToWhatIsKept) {
  pelmora::test::ScratchFolder scratch;
  ASSERT_FALSE(scratch.Path().empty());
  const std::string path = scratch.Path() + "/long";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const std::string bytes = "abcdef\r\n" + std::string(100000, 'z') + "\r\n\r\nxy";
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  for (const size_t keep : {size_t{3}, size_t{6}, size_t{7}}) {
    CTextFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "rt"));
    std::vector<std::string> lines;
    std::string line;
    while (file.ReadLine(line, keep)) lines.push_back(line);
    const std::string first = keep == 3 ? "abc" : "abcdef";
    EXPECT_EQ(lines, (std::vector<std::string>{first, std::string(keep, 'z'), "", "xy"})) << keep;
  }
}
