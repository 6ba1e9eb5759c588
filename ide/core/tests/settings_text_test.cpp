#include "ide/core/settings_text.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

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

// The comments of each group, in their order.
std::map<std::string, std::vector<std::string>> CommentsByGroup(
    const std::vector<SettingsComment>& comments) {
  std::map<std::string, std::vector<std::string>> byGroup;
  for (const SettingsComment& comment : comments) byGroup[comment.group].push_back(comment.line);
  return byGroup;
}

// Writes the entries (given group by group) and comments, reads the text
// back and compares.
void ExpectReadBackAsTheyWere(const std::vector<SettingsEntry>& entries,
                              const std::vector<SettingsComment>& comments) {
  const std::string text = SettingsText(entries, comments);
  SettingsRead read = ParseSettingsText(text);
  EXPECT_EQ(read.badLines, 0) << testing::PrintToString(text);
  EXPECT_EQ(read.entries, entries) << testing::PrintToString(text);
  EXPECT_EQ(CommentsByGroup(read.comments), CommentsByGroup(comments))
      << testing::PrintToString(text);
}

// Names and comments that a hand-edited file can hold come back as they
// were: white space or a CR at the end of a name, a line feed in a name, a
// first key that begins like a byte-order mark, a comment line that ends
// with a CR. Names written before these escapes read as they did.
TEST(SettingsText, NamesAndCommentsReadBackAsTheyWere) {
  ExpectReadBackAsTheyWere(
      {
          {"", "\xEF\xBB\xBFmark", "1"},
          {"", "a ", "2"},
          {"", "tab\t", "3"},
          {"", "\r", "4"},
          {"", "a\nb", "5"},
          {"", "nul\0"s, "6\0"s},
          {"", "\\", "\\n"},
          {"group ", "k", "v"},
          {"group\t/sub\r", "\xEF\xBB\xBF", "w"},
          {"line\nfeed", " ", " "},
      },
      {{"", "; ends with a CR\r"}, {"", "#\r\r"}, {"group ", " \t; note\r"}});
  EXPECT_EQ(Read("a\\\t=1\nb\\\r=2\n[g\\ ]\n\\ \\\r=3\n", 0),
            (std::vector<SettingsEntry>{{"", "a\t", "1"}, {"", "b\r", "2"}, {"g ", " \r", "3"}}));
}

// A rewrite keeps the lines it did not change as they stood: a group's name
// with blanks unescaped, blanks around a value, a value in quotes.
TEST(SettingsText, LinesNotChangedAreWrittenBackAsTheyStood) {
  const std::string text =
      "Top = 1\n[Unknown Group]\nkey=   value\n  Indented = x \nQuoted=\"q\"\n[Settings]\n"
      "Tool1=\tlead\n";
  SettingsRead read = ParseSettingsText(text);
  ASSERT_EQ(read.badLines, 0);
  EXPECT_EQ(read.entries[1], (SettingsEntry{"Unknown Group", "key", "value"}));
  EXPECT_EQ(SettingsText(read.entries, read.comments, read.lines), text);
  // A changed value is written as the store writes it; the rest stands.
  read.entries[2].value = " y";
  read.entries.push_back({"Settings", "New key", "z"});
  EXPECT_EQ(SettingsText(read.entries, read.comments, read.lines),
            "Top = 1\n[Unknown Group]\nkey=   value\nIndented=\" y\"\nQuoted=\"q\"\n[Settings]\n"
            "Tool1=\tlead\nNew\\ key=z\n");
  // A line that was not read whole is written anew.
  SettingsRead damaged = ParseSettingsText("[G]\nk=\"a\"b\"\n");
  EXPECT_EQ(damaged.badLines, 1);
  EXPECT_EQ(SettingsText(damaged.entries, damaged.comments, damaged.lines), "[G]\nk=ab\n");
  // A value that ends with a CR keeps it when another line changes.
  SettingsRead withCr = ParseSettingsText("[g]\r\r\nkey=abc\r\r\nother=1\n");
  ASSERT_EQ(withCr.entries[0].value, "abc\r");
  withCr.entries[1].value = "2";
  EXPECT_EQ(ParseSettingsText(SettingsText(withCr.entries, withCr.comments, withCr.lines)).entries,
            withCr.entries);
}

// Random names, values and comments of any bytes come back as they were.
TEST(SettingsText, RandomNamesValuesAndCommentsReadBackAsTheyWere) {
  std::mt19937 random(20261218);
  // Bytes that names and comments could lose, then any byte.
  const std::string risky = " \t\r\n\v\f\\\"'=[];#/\0\xEF\xBB\xBF"s;
  auto bytes = [&](size_t least, size_t most, std::string_view excluded) {
    std::string text;
    for (size_t n = std::uniform_int_distribution<size_t>(least, most)(random); text.size() < n;) {
      char c = random() % 2 ? risky[random() % risky.size()] : static_cast<char>(random() % 256);
      if (excluded.find(c) == std::string_view::npos) text += c;
    }
    return text;
  };
  for (int round = 0; round < 200; ++round) {
    std::map<std::string, std::map<std::string, std::string>> groups;  // the top group first
    for (int i = 0; i < 12; ++i) {
      std::string group;
      if (random() % 4 != 0) group = bytes(1, 6, "/");
      if (!group.empty() && random() % 3 == 0) group += "/" + bytes(1, 6, "/");
      groups[group][bytes(1, 8, "")] = bytes(0, 8, "");
    }
    std::vector<SettingsEntry> entries;
    std::vector<SettingsComment> comments;
    for (const auto& [group, keys] : groups) {
      for (const auto& [key, value] : keys) entries.push_back({group, key, value});
      for (int i = random() % 3; i > 0; --i)
        comments.push_back(
            {group, bytes(0, 2, "\n\0"s) + (random() % 2 ? ";" : "#") + bytes(0, 12, "\n\0"s)});
    }
    // White space before a comment's ";" or "#" is white space the reader skips.
    for (SettingsComment& comment : comments)
      while (comment.line.find_first_of(";#") != comment.line.find_first_not_of(" \t\r\v\f"))
        comment.line.erase(comment.line.find_first_not_of(" \t\r\v\f"), 1);
    ExpectReadBackAsTheyWere(entries, comments);
    if (HasFailure()) break;
  }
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
      EXPECT_EQ(read,
                (std::vector<SettingsEntry>{{"A", "x", "1"}, {"A", "z", "3"}, {"B", "y", "2"}}));
      continue;
    }
    EXPECT_EQ(read, after) << testing::PrintToString(c.text);
  }
  SettingsRead commented = ParseSettingsText("; top\n[A]\n  # \xA9 2024\nx=1\n");
  EXPECT_EQ(commented.comments,
            (std::vector<SettingsComment>{{"", "; top"}, {"A", "  # \xA9 2024"}}));
  EXPECT_EQ(SettingsText(commented.entries, commented.comments),
            "; top\n[A]\n  # \xA9 2024\nx=1\n");
  EXPECT_EQ(Read("[A]\nx=1\nx=2\n", 1), (std::vector<SettingsEntry>{{"A", "x", "2"}}));
  EXPECT_EQ(Read("[A]\nx=\"a\"b\"\ny=c\\\n", 2),
            (std::vector<SettingsEntry>{{"A", "x", "ab"}, {"A", "y", "c"}}));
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
