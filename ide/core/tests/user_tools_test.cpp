/*
 * Checks how a user's tool entry becomes a program call, and how the list of tools is kept.
 * ExpandToolMacros replaces the $(...) names from the active document's path, UserToolCommand
 * applies that to a tool's arguments and working folder, and the last test takes lists through
 * settings held in memory.
 */
#include "ide/core/user_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace obrenta {
namespace {

TEST(UserTools, EveryNameExpandsFromTheActiveDocument) {
  struct Case {
    const char* text;
    const char* item;
    const char* expected;
  };
  // The extension starts at the last dot of the file name: b.tar.gz gives b.tar and .gz. A leading
  // dot belongs to the name, and a dot in a folder such as /a.d does not count. Unknown or
  // unclosed names stay as written.
  const Case cases[] = {
      {"$(ItemPath)", "/home/u/demo/main.c", "/home/u/demo/main.c"},
      {"$(ItemFilename)", "/home/u/demo/main.c", "main"},
      {"$(ItemExtension)", "/home/u/demo/main.c", ".c"},
      {"$(ItemDirectory)", "/home/u/demo/main.c", "/home/u/demo"},
      {"$(WindowsDirectory)", "/home/u/main.c", "/usr"},
      {"$(SystemDirectory)", "", "/usr/bin"},
      {"--in=$(ItemFilename)$(ItemExtension).bak", "/a/b.tar.gz", "--in=b.tar.gz.bak"},
      {"$(ItemFilename)|$(ItemExtension)", "/a/Makefile", "Makefile|"},
      {"$(ItemFilename)|$(ItemExtension)", "/a.d/.profile", ".profile|"},
      {"$(ItemDirectory)", "/top.c", "/"},
      {"$(ItemPath)$(ItemDirectory)", "", ""},  // no active document
      {"$(Unknown) $(ItemPath", "/a/b.c", "$(Unknown) $(ItemPath"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpandToolMacros(c.text, c.item), c.expected) << c.text << " " << c.item;
}

// A document path with blanks, quotes or shell characters stays one argument.
TEST(UserTools, CommandIsAnArgvAndANameNeverSplitsItsWord) {
  UserTool tool{"&Count", "wc", "-l \"$(ItemPath)\" $(ItemPath) \"two words\"", "$(ItemDirectory)"};
  ToolCommand command = UserToolCommand(tool, "/x y/a;rm -rf ~.c");
  // The quoted and the bare $(ItemPath) give the same single word although the path holds blanks,
  // because blanks that come from the document's path do not separate arguments.
  EXPECT_EQ(command.argv, (std::vector<std::string>{"wc", "-l", "/x y/a;rm -rf ~.c",
                                                    "/x y/a;rm -rf ~.c", "two words"}));
  EXPECT_EQ(command.workingFolder, "/x y");
  // A pair of quotes with nothing between them keeps an empty argument, and quotes inside a word
  // join its parts: b"c d"e is one word.
  EXPECT_EQ(SplitToolArguments("  a\t\"\"  b\"c d\"e "),
            (std::vector<std::string>{"a", "", "bc de"}));
}

TEST(UserTools, DefaultToolsAndTheirCommands) {
  std::vector<UserTool> tools = DefaultUserTools("C:\\TW4", "\"C:\\K2\\k2sr.exe\" \"%1\"");
  ASSERT_EQ(tools.size(), 4u);
  std::vector<std::string> names;
  for (const UserTool& tool : tools) names.push_back(tool.name);
  EXPECT_EQ(names, (std::vector<std::string>{"&Tonewright4", "Quick&K2SR", "&Windows Explorer",
                                             "Pelmora On-&Line"}));
  EXPECT_EQ(tools[0].command, "C:\\TW4Tonewright4.exe");
  // Taken from a quoted command line: the quotes go, and "%1" is not part of the command.
  EXPECT_EQ(tools[1].command, "C:\\K2\\k2sr.exe");
  EXPECT_EQ(UserToolCommand(tools[3], "").argv,
            (std::vector<std::string>{"xdg-open", kProductWebAddress}));
}

TEST(UserTools, KeptInTheSettingsAndDefaultsWhenEmpty) {
  CMemorySettings settings;
  std::vector<UserTool> first = UserToolsAtStart(settings);
  EXPECT_EQ(first, DefaultUserTools("", ""));
  std::vector<UserTool> mine{{"&Count", "wc", "-l $(ItemPath)", "$(ItemDirectory)"}};
  SaveUserTools(settings, mine);
  EXPECT_EQ(UserToolsAtStart(settings), mine);
  // A saved empty list reads back like settings never written, so the four defaults return.
  SaveUserTools(settings, {});  // the user deleted them all
  EXPECT_EQ(UserToolsAtStart(settings).size(), 4u);
  std::vector<UserTool> many(12, mine[0]);
  SaveUserTools(settings, many);
  // Twelve were saved; no more than ten come back.
  EXPECT_EQ(LoadUserTools(settings).size(), 10u);
}

}  // namespace
}  // namespace obrenta
