#include "driver/option_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "driver/driver_options.h"

namespace {

using namespace driver;

// Runs the parser over the words (the program name is added in front) and
// describes what it hands out: one "id text [arg] error" entry per option,
// then "files:" with the file words.
struct Parsed {
  std::vector<std::string> options;
  std::vector<std::string> files;
};

// Words at the indices in `literal` (counted from 0, without the program
// name) are given to the parser as literal words.
Parsed Parse(std::vector<std::string> words, const OptionEntry* table = DriverOptionTable,
             int flags = kDriverParserFlags, const std::vector<size_t>& literal = {}) {
  words.insert(words.begin(), "prog");
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  std::unordered_set<const char*> literalWords;
  for (size_t i : literal) literalWords.insert(argv[i + 1]);
  COptionParser parser;
  EXPECT_TRUE(parser.Init(static_cast<int>(argv.size()), argv.data(), table, flags));
  parser.SetLiteralWords(&literalWords);
  Parsed out;
  while (parser.Next()) {
    std::string entry = std::to_string(parser.Id()) + " " + parser.Text();
    if (parser.Argument()) entry += std::string(" [") + parser.Argument() + "]";
    entry += " " + std::to_string(parser.Error());
    out.options.push_back(entry);
    if (out.options.size() > 20) break;  // a parser that never ends
  }
  EXPECT_STREQ(argv[0], "prog");
  for (int i = parser.FileIndex(); i < static_cast<int>(argv.size()); ++i)
    out.files.push_back(argv[i]);
  return out;
}

using Words = std::vector<std::string>;

struct OptionCase {
  Words words;
  Words options;
  Words files;
};

TEST(OptionParser, DriverTable) {
  const OptionCase cases[] = {
      {{"-I=dir"}, {"2 -I [dir] 0"}, {}},
      {{"-Idir"}, {"-1 -Idir -1"}, {}},  // -I is Separate, not Combined
      {{"/c"}, {"7 -c 0"}, {}},
      {{"/path/file.c"}, {"-1 -path/file.c -1"}, {}},
      {{"-o"}, {"1 -o -5"}, {}},
      {{"-o", "-v"}, {"1 -o -6", "6 -v 0"}, {}},  // the dash word is not consumed
      {{"-o", "/tmp/x"}, {"1 -o -6", "-1 -tmp/x -1"}, {}},
      {{"-v=1"}, {"6 -v [1] -3"}, {}},
      {{"-"}, {"-1 - -1"}, {}},
      {{"--hel"}, {"-1 --hel -1"}, {}},  // no abbreviations
      {{"-x=3"}, {"-1 -x -1"}, {}},      // unknown text ends at the equals sign
      {{"a.c", "-v", "b.c"}, {"6 -v 0"}, {"a.c", "b.c"}},
      {{"x=y.c"}, {}, {"x=y.c"}},
      {{"/", "/-x", "a"}, {}, {"/", "/-x", "a"}},
      {{"a.c", "-o", "out.kobj", "b.c", "-D", "N=1", "c.c"},
       {"1 -o [out.kobj] 0", "3 -D [N=1] 0"},
       {"a.c", "b.c", "c.c"}},
      {{"-o", "a", "-o", "b"}, {"1 -o [a] 0", "1 -o [b] 0"}, {}},
      {{"--help", "-nostdinc", "-?"}, {"0 --help 0", "5 -nostdinc 0", "0 -? 0"}, {}},
      {{"-L", "deps", "-r", "x.mco", "-U", "M", "-p"},
       {"11 -L [deps] 0", "12 -r [x.mco] 0", "4 -U [M] 0", "8 -p 0"},
       {}},
      {{"-o", "/"}, {"1 -o [/] 0"}, {}},
  };
  for (const auto& c : cases) {
    Parsed p = Parse(c.words, DriverOptionTable, kOptExactOnly | kOptShortArgs);
    std::string label = ::testing::PrintToString(c.words);
    EXPECT_EQ(p.options, c.options) << label;
    EXPECT_EQ(p.files, c.files) << label;
  }
}

// The driver's own flags: a word that begins with a slash is a full path.
TEST(OptionParser, DriverFlagsTakeFullPaths) {
  const OptionCase cases[] = {
      {{"/c"}, {}, {"/c"}},
      {{"-c", "/path/file.c"}, {"7 -c 0"}, {"/path/file.c"}},
      {{"-L", "/p/x.deps", "/p/a.c"}, {"11 -L [/p/x.deps] 0"}, {"/p/a.c"}},
      {{"-o", "/tmp/x"}, {"1 -o [/tmp/x] 0"}, {}},
      {{"-o", "-v"}, {"1 -o -6", "6 -v 0"}, {}},
      {{"-Idir"}, {"-1 -Idir -1"}, {}},
  };
  for (const auto& c : cases) {
    Parsed p = Parse(c.words);
    EXPECT_EQ(p.options, c.options) << ::testing::PrintToString(c.words);
    EXPECT_EQ(p.files, c.files) << ::testing::PrintToString(c.words);
  }
}

// A literal word (a name a response file gave literally) is a file word
// whatever it looks like, and may be an option's argument.
TEST(OptionParser, LiteralWordsAreFileWords) {
  Parsed p = Parse({"-x.h", "-v", "-o", "-y.kobj", "@a", "-I=q", "-L"}, DriverOptionTable,
                   kDriverParserFlags, {0, 3, 4, 5});
  EXPECT_EQ(p.options, (Words{"6 -v 0", "1 -o [-y.kobj] 0", "11 -L -5"}));
  EXPECT_EQ(p.files, (Words{"-x.h", "@a", "-I=q"}));
}

// A file word keeps its slash and equals sign when it is handed back.
TEST(OptionParser, NoErrorsKeepsWordsIntact) {
  Parsed p = Parse({"/x=1", "-v", "-y=2"}, DriverOptionTable, kDriverParserFlags | kOptNoErrors);
  EXPECT_EQ(p.options, Words{"6 -v 0"});
  EXPECT_EQ(p.files, (Words{"/x=1", "-y=2"}));
}

const OptionEntry kOtherTable[] = {
    {1, "-X", OptionArgKind::Combined},    {2, "-O", OptionArgKind::Optional},
    {3, "--verbose", OptionArgKind::None}, {4, "--version", OptionArgKind::None},
    {5, "-a", OptionArgKind::None},        {6, "-b", OptionArgKind::None},
    {7, "-s", OptionArgKind::Separate},    {-1, nullptr, OptionArgKind::None},
};

TEST(OptionParser, OtherKindsAndFlags) {
  struct FlagCase {
    int flags;
    Words words;
    Words options;
  };
  const FlagCase cases[] = {
      {5, {"-Xval", "-X", "-O", "-Ofast"}, {"1 -X [val] 0", "1 -X -5", "2 -O 0", "2 -O [fast] 0"}},
      {1, {"-Xval"}, {"-1 -Xval -1"}},  // without short arguments
      {4, {"--verb"}, {"3 --verbose 0"}},
      {4, {"--ver"}, {"-1 --ver -2"}},  // ambiguous abbreviation
      {5, {"--verb"}, {"-1 --verb -1"}},
      {5, {"-s=v"}, {"7 -s [v] 0"}},
      {5 | kOptPedantic, {"-s=v"}, {"7 -s [v] -4"}},
      {5, {"-A"}, {"-1 -A -1"}},
      {5 | kOptCaseShort, {"-A"}, {"5 -a 0"}},
      {5 | kOptCaseShort, {"--VERBOSE"}, {"-1 --VERBOSE -1"}},
      {5 | kOptCaseLong, {"--VERBOSE"}, {"3 --verbose 0"}},
      {5 | kOptClump,
       {"-ab", "-bs", "v", "-bXq"},
       {"5 -a 0", "6 -b 0", "6 -b 0", "7 -s [v] 0", "6 -b 0", "1 -X [q] 0"}},
      {5 | kOptClump, {"-az"}, {"5 -a 0", "-1 -z -1"}},
      {5 | kOptNoSlash, {"/a"}, {}},
  };
  for (const auto& c : cases) {
    Parsed p = Parse(c.words, kOtherTable, c.flags);
    EXPECT_EQ(p.options, c.options) << ::testing::PrintToString(c.words) << " flags " << c.flags;
  }
}

}  // namespace
