#include "resbuilder/text_file.h"
#include "test_support/scratch_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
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

// A reader that keeps only the start of each line holds no more than that,
// whatever the length of the line; carriage returns go as in ReadLine.
TEST_F(TextFileTest, KeptLineStartsTakeNoMoreThanTheirLength) {
  CTextFile file;
  const std::string megabyte(1 << 20, 'x');
  ASSERT_TRUE(file.Open(Write(megabyte + "\r\nab\r\nabc\r\nabcd\r\n\n" + megabyte).c_str(), "rt"));
  std::string line;
  const char* expected[] = {"xxx", "ab", "abc", "abc", "", "xxx"};
  for (const char* want : expected) {
    ASSERT_TRUE(file.ReadLine(line, 3));
    EXPECT_EQ(line, want);
    EXPECT_LT(line.capacity(), 64u);
  }
  EXPECT_FALSE(file.ReadLine(line, 3));
}

TEST_F(TextFileTest, OpenFailuresAndReopen) {
  CTextFile file;
  std::string line;
  EXPECT_FALSE(file.ReadLine(line));
  EXPECT_EQ(file.Close(), 0);
  EXPECT_FALSE(file.Open((dir_ + "/missing").c_str(), "rt"));
  EXPECT_FALSE(file.Open(dir_.c_str(), "rt"));  // a folder is not a file
  EXPECT_FALSE(file.Open("/dev/zero", "rt"));   // a device would never end
  // A pipe, here with a writer, so that a reader that took it would not wait.
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int writer = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  EXPECT_FALSE(file.Open(fifo.c_str(), "rt"));
  close(writer);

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
