#include "ide/core/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "test_support.h"

namespace obrenta {
namespace {

TEST(IniFile, ReadsSectionsAndKeysWithoutRegardToCase) {
  CIniFile ini;
  ini.Parse(
      "; comment\r\n[Obrenta]\r\n  Version = 0x0100  \r\n[source "
      "files]\nFile0=main.c\nFILE0=other.c\n"
      "no equals sign\n[Source Files]\nFile1=b.c\nFile2=x;y=z.c\n");
  EXPECT_EQ(ini.GetString("OBRENTA", "version"), "0x0100");
  EXPECT_EQ(ini.GetString("Source Files", "File0"), "main.c");  // the first of two equal keys
  EXPECT_EQ(ini.GetString("Source Files", "File1"), "b.c");     // a repeated section continues
  EXPECT_EQ(ini.GetString("Source Files", "File2"),
            "x;y=z.c");  // ";" starts a comment only at a line's start
  EXPECT_EQ(ini.GetString("Source Files", "File3", "dflt"), "dflt");
  EXPECT_FALSE(ini.Get("Nowhere", "File0"));
}

// Every key = value line stays listed as read, the ones that do not count too.
TEST(IniFile, LinesOfASectionAsRead) {
  CIniFile ini;
  ini.Parse("[S]\nFile0=a.c\nfile0=b.c\nno equals\n[T]\nX=1\n[s]\nFile2=c.c\n");
  EXPECT_EQ(ini.GetString("S", "File0"), "a.c");
  EXPECT_EQ(ini.Lines("S"), (std::vector<std::pair<std::string, std::string>>{
                                {"File0", "a.c"}, {"file0", "b.c"}, {"File2", "c.c"}}));
  EXPECT_TRUE(ini.Lines("Nowhere").empty());
}

// Only a regular file is read, at once: a pipe without a writer, a folder
// and a larger file than a project file may be are refused.
TEST(IniFile, LoadReadsRegularFilesOnly) {
  testing::TempFolder folder;
  ASSERT_EQ(mkfifo((folder.path + "fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    int error;
  } const cases[] = {
      {folder.path + "fifo", EINVAL}, {folder.path, EINVAL}, {folder.path + "missing", ENOENT}};
  for (const Case& c : cases) {
    CIniFile ini;
    errno = 0;
    EXPECT_FALSE(ini.Load(c.path)) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
  }
}

TEST(IniFile, ProfileIntegers) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"0x0100", 256}, {"256", 256}, {"0X1f", 31}, {"  42abc", 42},   {"-7", -7},
               {"abc", 0},      {"", 0},      {"0x", 0},    {"0x100000000", 0}};
  for (const auto& c : cases) EXPECT_EQ(ParseProfileInt(c.text), c.value) << c.text;
  CIniFile ini;
  ini.Parse("[a]\nk=12\n");
  EXPECT_EQ(ini.GetInt("a", "k", 5), 12);
  EXPECT_EQ(ini.GetInt("a", "missing", 5), 5);
}

TEST(IniFile, WritesInOrderWithCrLfAndReplacesValues) {
  CIniFile ini;
  ini.SetString("Obrenta", "Version", "0x0100");
  ini.SetString("Source Files", "File0", "a.c");
  ini.SetString("Obrenta", "version", "0x0200");
  EXPECT_EQ(ini.Text(), "[Obrenta]\r\nVersion=0x0200\r\n[Source Files]\r\nFile0=a.c\r\n");
}

TEST(IniFile, SaveAndLoadRoundTrip) {
  testing::TempFolder folder;
  CIniFile ini;
  ini.SetString("S", "K", "value with blanks inside");
  ASSERT_TRUE(ini.Save(folder.path + "x.ini"));
  CIniFile back;
  ASSERT_TRUE(back.Load(folder.path + "x.ini"));
  EXPECT_EQ(back.GetString("S", "K"), "value with blanks inside");
  EXPECT_FALSE(back.Load(folder.path + "missing.ini"));
  EXPECT_FALSE(ini.Save(folder.path));  // a folder is no file
  EXPECT_FALSE(ini.Save(""));
}

// Blanks, tabs and CRs at either end (a file's name may hold them) and enclosing quotes survive a write and a read; a
// quoted value read from a file loses its quotes.
TEST(IniFile, ValuesReadBackWhole) {
  const std::string values[] = {" lead",  "trail ", "\t",  "\"both\"", "'one'",
                                "\"open", "mixed'", "'\"", "",
                                "\rmain.c", "main.c\r", "\r"};
  CIniFile ini;
  for (size_t i = 0; i < std::size(values); ++i)
    ini.SetString("S", "K" + std::to_string(i), values[i]);
  CIniFile back;
  back.Parse(ini.Text());
  for (size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(back.GetString("S", "K" + std::to_string(i), "missing"), values[i]) << i;
  back.Parse("[S]\nA=\" x \"\nB='y'\nC=\"z'\n");
  EXPECT_EQ(back.GetString("S", "A"), " x ");
  EXPECT_EQ(back.GetString("S", "B"), "y");
  EXPECT_EQ(back.GetString("S", "C"), "\"z'");
}

}  // namespace
}  // namespace obrenta
