#include "ide/core/settings_text.h"

#include <gtest/gtest.h>

#include "ide/core/byte_chars.h"

namespace obrenta {
namespace {

using namespace std::string_literals;  // the cases hold NUL bytes

std::vector<SettingsEntry> Read(std::string_view text, int badLines) {
  SettingsRead read = ParseSettingsText(text);
  EXPECT_EQ(read.badLines, badLines) << testing::PrintToString(std::string(text));
  return read.entries;
}

// What the store wrote reads back as it was, escapes and quotes included.
TEST(SettingsText, WrittenEntriesReadBackByteForByte) {
  const std::vector<SettingsEntry> entries = {
      {"", "Top", "1"},
      {"Recent File List", "File1", "/home/u/caff\xE8.c"},
      {"Recent File List", "File2", "\xFE\x8A\x8A\x8A\x8A\x8A\x8A"},
      {"Settings", "Tool1", " lead"},
      {"Settings", "Tool2", "trail\r"},
      {"Settings", "Tool3", "\"quoted\""},
      {"Settings", "Tool4", "a\\b\tc\nd \"e\""},
      {"Settings", "Odd key=[x]", ""},
      {"Settings/Toolbar1", "Title", "My \xC3\xA9 bar"},
  };
  std::string text = SettingsText(entries);
  EXPECT_EQ(text.substr(0, 32), "Top=1\n[Recent\\ File\\ List]\nFile1");
  EXPECT_NE(text.find("Tool4=a\\\\b\\tc\\nd \"e\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Settings/Toolbar1]\n"), std::string::npos) << text;
  EXPECT_EQ(Read(text, 0), entries);
}

// One bad line costs that line alone: a NUL byte, a line that is no
// setting, a header without its end, a key given twice. A byte-order mark
// at the start is no damage.
TEST(SettingsText, ReadsAroundWhatCannotBeRead) {
  const std::vector<SettingsEntry> after = {{"A", "x", "1"}, {"B", "y", "2"}};
  struct Case {
    std::string text;
    int badLines;
  } cases[] = {
      {"[A]\nx=1\n[B]\ny=2\n", 0},
      {"\xEF\xBB\xBF[A]\r\nx=1\r\n[B]\r\ny=2\r\n", 0},
      {"[A]\nx=1\nbro\0ken=3\n[B]\ny=2\n"s, 1},
      {"\0\n[A]\nx=1\n[B]\ny=2"s, 1},
      {"[A]\nx=1\nno setting here\n[B]\ny=2\n", 1},
      {"[A]\nx=1\n[C\nz=3\n[B]\ny=2\n", 1},  // z=3 stays in A
      {"; comment\n# comment\n[A]\n  x = 1\n[B] ; note\ny=2\n", 0},
  };
  for (const Case& c : cases) {
    std::vector<SettingsEntry> read = Read(c.text, c.badLines);
    if (c.text.find("z=3") != std::string::npos) {
      EXPECT_EQ(read, (std::vector<SettingsEntry>{{"A", "x", "1"}, {"A", "z", "3"}, {"B", "y", "2"}}));
      continue;
    }
    EXPECT_EQ(read, after) << testing::PrintToString(c.text);
  }
  SettingsRead commented = ParseSettingsText("; top\n[A]\n  # \xA9 2024\nx=1\n");
  EXPECT_EQ(commented.comments,
            (std::vector<SettingsComment>{{"", "; top"}, {"A", "  # \xA9 2024"}}));
  EXPECT_EQ(SettingsText(commented.entries, commented.comments), "; top\n[A]\n  # \xA9 2024\nx=1\n");
  EXPECT_EQ(Read("[A]\nx=1\nx=2\n", 1), (std::vector<SettingsEntry>{{"A", "x", "2"}}));
  EXPECT_EQ(Read("[A]\nx=\"a\"b\"\ny=c\\\n", 2), (std::vector<SettingsEntry>{{"A", "x", "ab"}, {"A", "y", "c"}}));
}

// Any bytes come back through wide text: UTF-8 as its characters, every
// other byte as one private character, and the UTF-8 form of such a
// character byte by byte.
TEST(ByteChars, AnyBytesComeBackThroughWideText) {
  const std::string cases[] = {
      "plain",
      "caff\xC3\xA8",
      "caff\xE8",
      "\xFE\x8A\x8A\x8A\x8A\x8A\x8A",
      "\xFC\x8A\x8A\x8A\x8A\x8A",
      "\xF4\x80\x80\x80\xF4\x80\x83\xBF",  // U+100000 and U+1000FF written as UTF-8
      "\xED\xA0\x80\xC0\xAF\xE2\x80",
      "a\0b"s,
  };
  for (const std::string& bytes : cases) EXPECT_EQ(BytesFromWide(WideFromBytes(bytes)), bytes);
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(BytesFromWide(WideFromBytes(all + all)), all + all);
  EXPECT_EQ(WideFromBytes("caff\xC3\xA8"), L"caff\u00E8");
  EXPECT_EQ(WideFromBytes("\xE8").size(), 1u);
}

}  // namespace
}  // namespace obrenta
