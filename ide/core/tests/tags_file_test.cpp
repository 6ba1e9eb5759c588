/*
 * Checks how ctags output turns into signature hints and completion lists. The first tests parse a
 * fixed text held in memory, the next one covers the ordering of names without regard to case, and
 * the rest go through files on disk. The last test runs the real ctags by way of CToolRun, waits
 * for the end notice on the recording host, and only then opens the written file and queries it.
 */
#include "ide/core/tags_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "ide/core/project.h"
#include "ide/core/tool_commands.h"
#include "test_support.h"

namespace obrenta {
namespace {

// Lines as universal-ctags writes them with the toolkit's tags options.
const char* const kTags =
    "!_TAG_FILE_FORMAT\t2\t/extended format/\n"
    "!_TAG_FILE_SORTED\t1\t/0=unsorted, 1=sorted, 2=foldcase/\n"
    "ASet\tm.c\t9;\"\tkind:f\tline:9\tsignature:(int v)\n"
    "LEDON\tm.c\t7;\"\tkind:d\tline:7\n"
    "LedOn\tm.c\t6;\"\tkind:p\tline:6\ttyperef:typename:void\tsignature:(void)\n"
    "MAC\tm.c\t5;\"\tkind:d\tline:5\tsignature:(x)\n"
    "Set\tm.c\t10;\"\tkind:f\tline:10\tsignature:(int v)  \n"
    "add\tm.c\t1;\"\tkind:v\tline:1\n"
    "add\tm.c\t2;\"\tkind:f\tline:2\ttyperef:typename:int\tsignature:(int a,int b)\n"
    "add\tm.c\t3;\"\tkind:f\tline:3\tsignature:(long other)\n"
    "gv\tm.c\t4;\"\tkind:v\tline:4\ttyperef:typename:int\n"
    "pat\tm.c\t/^int pat;$/;\"\tv\n"
    "broken line without tabs\n";

class TagsTest : public ::testing::Test {
 protected:
  TagsTest() { tags.Parse(kTags); }
  CTagsFile tags;
};

TEST_F(TagsTest, ParsesEntriesAndFields) {
  ASSERT_EQ(tags.Entries().size(), 10u);  // no pseudo tags, no broken line
  // Entries keep the order of the text, so index 2 is the third line after the pseudo tags and
  // index 9 the "pat" line.
  const TagEntry& e = tags.Entries()[2];
  EXPECT_EQ(e.name, "LedOn");
  EXPECT_EQ(e.file, "m.c");
  EXPECT_EQ(e.address, "6");
  EXPECT_EQ(e.Field("kind"), "p");
  EXPECT_EQ(e.Field("signature"), "(void)");
  EXPECT_FALSE(e.Field("scope"));
  const TagEntry& p = tags.Entries()[9];
  EXPECT_EQ(p.address, "/^int pat;$/");
  EXPECT_EQ(p.Field("kind"), "v");  // a field without a key is the kind
  // After C++ unescaping the line holds a backslash and "t", then two backslashes; the parser must
  // turn these into one real tab and one backslash, since a raw tab would end the field.
  auto escaped = ParseTagLine("f\tx.c\t1;\"\tsignature:(a\\tb\\\\c)");
  ASSERT_TRUE(escaped);
  EXPECT_EQ(escaped->Field("signature"), "(a\tb\\c)");
}

TEST_F(TagsTest, HintIsTheFirstEntryWithASignature) {
  EXPECT_EQ(TagHint(tags, "add"), "add(int a,int b)");  // the variable without one is skipped
  EXPECT_EQ(TagHint(tags, "LedOn"), "LedOn(void)");
  EXPECT_EQ(TagHint(tags, "Set"), "Set(int v)");  // trailing blanks dropped
  EXPECT_EQ(TagHint(tags, "gv"), "");
  EXPECT_EQ(TagHint(tags, "ledon"), "");  // exact, case observed
  EXPECT_EQ(TagHint(tags, "missing"), "");
}

TEST_F(TagsTest, CompletionsSortedIgnoringCaseEachNameOnce) {
  EXPECT_EQ(TagCompletions(tags, "le"), "LEDON\nLedOn");
  // The prefix matches in either case but only at the start of a name: "a" finds "ASet", while "S"
  // below does not.
  EXPECT_EQ(TagCompletions(tags, "a"), "add\nASet");
  EXPECT_EQ(TagCompletions(tags, "S"), "Set");
  EXPECT_EQ(TagCompletions(tags, ""), "add\nASet\ngv\nLEDON\nLedOn\nMAC\npat\nSet");
  EXPECT_EQ(TagCompletions(tags, "zz"), "");
}

TEST(TagsOrder, CompareNoCase) {
  EXPECT_EQ(CompareNoCase("abc", "ABC"), 0);
  EXPECT_LT(CompareNoCase("ab", "abc"), 0);
  EXPECT_GT(CompareNoCase("b", "A"), 0);
  EXPECT_LT(CompareNoCase("Z", "_"), 0);  // upper-cased letters sort before "_"
  // Names equal but for case keep their input order: "b" came before "B" and stays there, where a
  // plain byte comparison of ties would swap them.
  std::vector<std::string> names = {"b", "A", "a", "B"};
  SortNoCase(names);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "b", "B"}));
}

TEST(ProjectTags, MissingTagsFileGivesNothing) {
  testing::RecordingHost host;
  testing::TempFolder dir;
  CPelmoraProject project(host, testing::NoTools());
  ASSERT_TRUE(project.Save(dir.path + "demo.kprj"));
  EXPECT_FALSE(project.HasTagsFile());
  EXPECT_EQ(project.GetTagHint("add"), "");
  EXPECT_EQ(project.GetTagCompletions(""), "");
  // The same project object must now find the file, so the earlier miss may not be remembered.
  dir.Write("demo.tags", kTags);
  EXPECT_TRUE(project.HasTagsFile());
  EXPECT_EQ(project.GetTagHint("add"), "add(int a,int b)");
  EXPECT_EQ(project.GetTagCompletions("g"), "gv");
}

// The tags options as the environment passes them work with the ctags of the
// build tree's toolkit folder (IDE/Addons/ctags), over files of any names the
// dependency list holds, and over none.
TEST(ProjectTags, TagsFromTheToolkitsCtags) {
  ToolchainFolders folders = ToolchainFoldersFor(PELMORA_BINARY_DIR);
  if (access((folders.addons + "ctags").c_str(), X_OK) != 0) GTEST_SKIP() << "no ctags installed";
  testing::TempFolder dir;
  dir.Write("m.c",
            "int add(int a, int b);\nint add(int a, int b) { return a + b; }\n"
            "void __attribute__((native(3))) LedOn(void);\nint gv;\n");
  // Names that could be misread on the way to ctags: as an option, as two words, as a pattern, or
  // as a quoted name with "-L" after it.
  const std::vector<std::string> odd = {"-x.h", "sp ace.h", "q*.h", "q\" -L notes.h \"r.h"};
  for (size_t i = 0; i < odd.size(); ++i) dir.Write(odd[i], "int odd" + std::to_string(i) + ";\n");
  std::vector<std::string> files = {"m.c"};
  files.insert(files.end(), odd.begin(), odd.end());
  struct Case {
    std::vector<std::string> files;
    std::string completions;
  } const cases[] = {
      {files, "add\ngv\nLedOn\nodd0\nodd1\nodd2\nodd3"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    testing::RecordingHost host;
    // The code here tells only whether the program started; its exit status arrives later as the
    // second value of the end notice.
    ASSERT_EQ(
        CToolRun::Start(TagsCommand(folders, dir.path, dir.path + "demo.tags", c.files), kToolTags,
                        host)
            .code,
        0);
    ASSERT_TRUE(host.WaitFinished(1));
    EXPECT_EQ(host.finished[0].second, 0);
    CTagsFile tags;
    ASSERT_TRUE(tags.Open(dir.path + "demo.tags"));
    EXPECT_EQ(TagCompletions(tags, ""), c.completions);
    if (c.files.empty()) continue;
    EXPECT_EQ(TagHint(tags, "add"), "add(int a,int b)");
    // The declaration carries __attribute__((native(3))), which ctags has to skip to see LedOn as
    // the function's name.
    EXPECT_EQ(TagHint(tags, "LedOn"), "LedOn(void)");
  }
}

}  // namespace
}  // namespace obrenta
