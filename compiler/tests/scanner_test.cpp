// Golden tests of the scanner: token kinds, texts and positions for the
// language's lexical forms, line ends, byte order marks, large and piped
// input, and the fatal exits.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/buffer.h"
#include "compiler/keyword_map.h"
#include "compiler/scanner.h"
#include "compiler/tools/tokdump.h"
#include "platform/text.h"
#include "test_support/scratch_folder.h"
#include "test_support/child_process.h"

namespace {

using Keelo::Scanner;
using Keelo::Token;

std::string ReadWhole(const std::string& path) { return pelmora::test::ReadWholeFile(path); }

class ScannerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.Path().empty()); }

  std::string Path(const std::string& name) const { return dir_.File(name); }

  std::wstring Write(const std::string& bytes) {
    std::ofstream out(Path("in.c"), std::ios::binary);
    out << bytes;
    return pelmora::WidenAnsi(Path("in.c"));
  }

  // The token listing of a file with these bytes, without its "@ file" line.
  std::string Tokens(const std::string& bytes) {
    std::string listing = tokdump::ScanAll(Write(bytes));
    return listing.substr(listing.find('\n') + 1);
  }

  // The same listing, the bytes read through a FIFO by the scanner.
  std::string TokensThroughFifo(const std::string& bytes) {
    std::string fifo = Path("pipe");
    unlink(fifo.c_str());
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
      FILE* out = std::fopen(fifo.c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    });
    std::string listing = tokdump::ScanAll(pelmora::WidenAnsi(fifo));
    writer.join();
    return listing.substr(listing.find('\n') + 1);
  }

  // Runs body in a child process with standard output in a file: the child
  // must exit with code 1, print exactly `message` and nothing on stderr.
  void ExpectFatal(const std::function<void()>& body, const std::string& message) {
    std::string out = Path("stdout.txt");
    EXPECT_EXIT(
        {
          int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
          dup2(fd, 1);
          body();
        },
        ::testing::ExitedWithCode(1), "^$");
    EXPECT_EQ(ReadWhole(out), message);
  }

  struct RunResult {
    int status;
    std::string out, err;
  };

  // Runs the tokdump program with these arguments.
  RunResult RunTokdump(const std::vector<std::string>& args) {
    std::string program = std::string(PELMORA_BINARY_DIR) + "/tools/tokdump";
    std::vector<char*> argv{program.data()};
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, Path("stdout.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, Path("stderr.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    RunResult result{-1, "", ""};
    if (rc != 0) return result;
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadWhole(Path("stdout.txt"));
    result.err = ReadWhole(Path("stderr.txt"));
    return result;
  }

  pelmora::test::ScratchFolder dir_;
};

struct GoldenCase {
  const char* name;
  std::string source;
  std::string tokens;
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class ScannerGolden : public ScannerTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(ScannerGolden, ListsTokens) { EXPECT_EQ(Tokens(GetParam().source), GetParam().tokens); }

INSTANTIATE_TEST_SUITE_P(
    Forms, ScannerGolden,
    ::testing::Values(
        GoldenCase{"numbers", "10UL 10lu 0x1fL 09 1.5 0x 0xg 077 0u 12Lu 0XAbU 7l 8",
                   "1:1 2 10UL\n1:6 2 10lu\n1:11 2 0x1fL\n1:17 2 0\n1:18 2 9\n"
                   "1:20 2 1\n1:21 16 .\n1:22 2 5\n1:24 84 0x\n1:27 84 0x\n1:29 1 g\n"
                   "1:31 2 077\n1:35 2 0u\n1:38 2 12Lu\n1:43 2 0XAbU\n1:49 2 7l\n1:52 2 8\n"
                   "1:53 0 \n"},
        GoldenCase{"operators by longest match",
                   "a<<=b>>=c<<d>>e<=f>=g<h>i==j=k!=l!m->n--o-=p-q++r+=s+t*=u*v/=w/x%=y%z",
                   "1:1 1 a\n1:2 42 <<=\n1:5 1 b\n1:6 43 >>=\n1:9 1 c\n1:10 29 <<\n"
                   "1:12 1 d\n1:13 30 >>\n1:15 1 e\n1:16 35 <=\n1:18 1 f\n1:19 36 >=\n"
                   "1:21 1 g\n1:22 33 <\n1:23 1 h\n1:24 34 >\n1:25 1 i\n1:26 31 ==\n"
                   "1:28 1 j\n1:29 15 =\n1:30 1 k\n1:31 32 !=\n1:33 1 l\n1:34 79 !\n"
                   "1:35 1 m\n1:36 17 ->\n1:38 1 n\n1:39 28 --\n1:41 1 o\n1:42 38 -=\n"
                   "1:44 1 p\n1:45 20 -\n1:46 1 q\n1:47 27 ++\n1:49 1 r\n1:50 37 +=\n"
                   "1:52 1 s\n1:53 19 +\n1:54 1 t\n1:55 39 *=\n1:57 1 u\n1:58 21 *\n"
                   "1:59 1 v\n1:60 40 /=\n1:62 1 w\n1:63 22 /\n1:64 1 x\n1:65 41 %=\n"
                   "1:67 1 y\n1:68 23 %\n1:69 1 z\n1:70 0 \n"},
        GoldenCase{"bars, ampersands, dots and single characters",
                   "a|=b||c|d&=e&&f&g^=h^i...j..k.l~?:;,()[]{}",
                   "1:1 1 a\n1:2 44 |=\n1:4 1 b\n1:5 77 ||\n1:7 1 c\n1:8 24 |\n1:9 1 d\n"
                   "1:10 45 &=\n1:12 1 e\n1:13 78 &&\n1:15 1 f\n1:16 25 &\n1:17 1 g\n"
                   "1:18 46 ^=\n1:20 1 h\n1:21 26 ^\n1:22 1 i\n1:23 18 ...\n1:26 1 j\n"
                   "1:27 84 ..\n1:29 1 k\n1:30 16 .\n1:31 1 l\n1:32 80 ~\n1:33 14 ?\n"
                   "1:34 11 :\n1:35 12 ;\n1:36 13 ,\n1:37 5 (\n1:38 6 )\n1:39 7 [\n"
                   "1:40 8 ]\n1:41 9 {\n1:42 10 }\n1:43 0 \n"},
        GoldenCase{"keywords only whole and lower case",
                   "bool Int IF sizeof short __attribute__ iff _if while1 return",
                   "1:1 63 bool\n1:6 1 Int\n1:10 1 IF\n1:13 81 sizeof\n1:20 82 short\n"
                   "1:26 83 __attribute__\n1:40 1 iff\n1:44 1 _if\n1:48 1 while1\n"
                   "1:55 76 return\n1:61 0 \n"},
        GoldenCase{"comments", "/* a /* nested */ b */x a/b // to the end\n/* one\ntwo\nthree */ y",
                   "1:23 1 x\n1:25 1 a\n1:26 22 /\n1:27 1 b\n4:10 1 y\n4:11 0 \n"},
        GoldenCase{"unterminated block comment", "a /* never /* closed */", "1:1 1 a\n1:24 0 \n"},
        GoldenCase{"line comment at the end of the file", "a // no line end", "1:1 1 a\n1:17 0 \n"},
        GoldenCase{"strings and characters with escapes",
                   "\"a\\tb\\x41\\101\\\"\\'\\?\\\\\" 'ab' '\"' '\\0' \"\\q\n\"open\nx",
                   "1:1 3 \"a\\\\tb\\\\x41\\\\101\\\\\"\\\\'\\\\?\\\\\\\\\"\n"
                   "1:24 4 'ab'\n1:29 4 '\"'\n1:33 4 '\\\\0'\n1:38 84 \"\\\\\n1:40 1 q\n"
                   "2:1 84 \"open\n3:1 1 x\n3:2 0 \n"},
        GoldenCase{"characters without a start state", "a $ @ ` \\ \x0c b",
                   "1:1 1 a\n1:3 84 $\n1:5 84 @\n1:7 84 `\n1:9 84 \\\\\n1:11 84 \\u000C\n"
                   "1:13 1 b\n1:14 0 \n"},
        GoldenCase{"line markers anywhere in a line",
                   "a #line 10 \"f.c\"\n# \tline 3 \"g.c\"\r\nb\n#10 \"x\"\n#Line\n#line",
                   "1:1 1 a\n1:3 85 #line 10 \"f.c\"\\n\n2:1 85 # \\tline 3 \"g.c\"\\r\\n\n"
                   "3:1 1 b\n4:1 84 #\n4:2 2 10\n4:5 3 \"x\"\n5:1 84 #\n5:2 1 Line\n"
                   "6:1 84 #line\n6:6 0 \n"},
        GoldenCase{"Latin-1 text", "\"caf\xe9\" \xe9",
                   "1:1 3 \"caf\\u00E9\"\n1:8 84 \\u00E9\n1:9 0 \n"}));

// LF, CR LF and lone CR each end one line; comments and blank lines keep the
// true line numbers, and the first token of a line is in column 1.
TEST_F(ScannerTest, EveryLineEndCountsOnce) {
  const std::string expected = "1:1 1 a\n2:1 1 b\n4:3 1 c\n6:1 1 d\n8:1 1 e\n8:2 0 \n";
  for (const char* eol : {"\n", "\r\n", "\r"}) {
    std::string e = eol;
    std::string source =
        "a" + e + "b // note" + e + e + "  c /* two" + e + "lines */" + e + "d" + e + e + "e";
    EXPECT_EQ(Tokens(source), expected) << "line end " << pelmora::WidenAnsi(e).size();
  }
}

TEST_F(ScannerTest, ByteOrderMarkSwitchesToUtf8) {
  // U+00E9 in two bytes, U+20AC in three, U+1F600 in four (beyond 16 bits),
  // and a four-byte sequence whose low 16 bits would read as a double quote.
  std::string source =
      "\xEF\xBB\xBF"
      "a \xC3\xA9 \"\xE2\x82\xAC\xF0\x9F\x98\x80\xF0\x90\x80\xA2\" b";
  EXPECT_EQ(Tokens(source),
            "1:1 1 a\n1:3 84 \\u00E9\n1:5 3 \"\\u20AC\\uFFFD\\uFFFD\"\n1:11 1 b\n1:12 0 \n");
}

TEST_F(ScannerTest, LongestTokenIsAccepted) {
  std::string name(32767, 'x');
  Scanner scanner(Write(name + " y").c_str());
  Token* tk = scanner.Scan();
  EXPECT_EQ(tk->kind, Keelo::tkIdent);
  EXPECT_EQ(Keelo::WideLength(tk->text), 32767);
  EXPECT_EQ(scanner.Scan()->text, std::wstring(L"y"));
}

// A file beyond one 64 KB window: tokens across the window boundary, a CR LF
// split by it, and a slash read back across it; a FIFO gives the same result.
TEST_F(ScannerTest, LargeFileAndFifoReadTheSame) {
  std::string source(65530, ' ');
  source += "across_the_edge";  // 65530..65544
  source.resize(131071, ' ');
  source += "\r\na/";  // CR at 131071, LF at 131072
  source.resize(196607, ' ');
  source += "/x";  // "/" the last byte of the third window
  source += std::string(70000, ' ') + "z";
  const std::string expected =
      "1:65531 1 across_the_edge\n2:1 1 a\n2:2 22 /\n2:65535 22 /\n2:65536 1 x\n"
      "2:135537 1 z\n2:135538 0 \n";
  EXPECT_EQ(Tokens(source), expected);
  EXPECT_EQ(TokensThroughFifo(source), expected);
}

TEST_F(ScannerTest, FifoReadsSmallFilesAndEmptyOnes) {
  EXPECT_EQ(TokensThroughFifo("a /b\r\n"), "1:1 1 a\n1:3 22 /\n1:4 1 b\n2:1 0 \n");
  EXPECT_EQ(TokensThroughFifo(""), "1:1 0 \n");
  EXPECT_EQ(Tokens(""), "1:1 0 \n");
}

// The end of the file keeps coming back as end-of-file tokens.
TEST_F(ScannerTest, EndOfFileRepeats) {
  Scanner scanner(Write("a").c_str());
  EXPECT_EQ(scanner.Scan()->kind, Keelo::tkIdent);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(scanner.Scan()->kind, Keelo::tkEOF);
}

TEST_F(ScannerTest, PeekPassesOverLineMarkersAndResets) {
  Scanner scanner(Write("a\n#line 5 \"x.c\"\nb c").c_str());
  EXPECT_EQ(scanner.Peek()->text, std::wstring(L"a"));
  EXPECT_EQ(scanner.Peek()->text, std::wstring(L"b"));
  scanner.ResetLookahead();
  EXPECT_EQ(scanner.Peek()->text, std::wstring(L"a"));
  EXPECT_EQ(scanner.Scan()->text, std::wstring(L"a"));
  EXPECT_EQ(scanner.Scan()->kind, Keelo::tkLineMarker);  // Scan delivers markers
  EXPECT_EQ(scanner.Peek()->text, std::wstring(L"b"));
  EXPECT_EQ(scanner.Peek()->text, std::wstring(L"c"));
}

// After a marker, the following line gets the marker's number and file, also
// for tokens that look-ahead scanned before the marker was applied.
TEST_F(ScannerTest, SetLineRenumbersTokensScannedAhead) {
  Scanner scanner(Write("1\n2\n3\n4\n#line 10 \"a.c\"\nsix\nseven\n").c_str());
  Token* tk;
  while ((tk = scanner.Scan())->kind != Keelo::tkLineMarker) {}
  EXPECT_EQ(tk->line, 5);
  Token* six = scanner.Peek();
  Token* seven = scanner.Peek();
  ASSERT_EQ(seven->line, 7);
  scanner.SetLine(L"a.c", 10);
  EXPECT_EQ(six->line, 10);
  EXPECT_EQ(seven->line, 11);
  EXPECT_EQ(seven->file, std::wstring(L"a.c"));
  Token* end = scanner.Peek();
  EXPECT_EQ(end->line, 12);
  EXPECT_EQ(end->col, 1);
  EXPECT_EQ(end->file, std::wstring(L"a.c"));
}

// "#line 10", a blank line, then b: b is on line 11, column 1, whatever the
// file's line ends.
TEST_F(ScannerTest, BlankLineAfterMarkerKeepsNumbering) {
  for (const char* eol : {"\n", "\r\n", "\r"}) {
    std::string e = eol;
    Scanner scanner(Write("a" + e + "#line 10 \"f.c\"" + e + e + "b" + e + "  c").c_str());
    scanner.Scan();
    ASSERT_EQ(scanner.Scan()->kind, Keelo::tkLineMarker);
    scanner.SetLine(L"f.c", 10);
    Token* b = scanner.Scan();
    EXPECT_EQ(b->line, 11) << "line end size " << e.size();
    EXPECT_EQ(b->col, 1) << "line end size " << e.size();
    Token* c = scanner.Scan();
    EXPECT_EQ(c->line, 12);
    EXPECT_EQ(c->col, 3);
  }
}

// Tokens are carved from heap blocks that are freed (or kept for reuse)
// behind the scanner; the token delivered before the last one (the parser's
// last consumed token) must survive look-ahead that fills several blocks.
TEST_F(ScannerTest, ConsumedTokenSurvivesLongLookahead) {
  // Long names: a heap block holds only a few tokens, so the consumed token
  // and the current one often lie in different blocks. Names of mixed lengths
  // begin anywhere in a block, and the longer ones outgrow a usual block and
  // move on to a larger one, once or twice.
  auto name = [](int i) {
    static const int kLengths[] = {9000, 1, 40, 3000, 5000, 200, 9000, 4070};
    return std::wstring(kLengths[i % 8], L'n') + std::to_wstring(i);
  };
  const int count = 60;
  std::string source;
  for (int i = 0; i < count; ++i) source += " " + pelmora::NarrowAnsi(name(i));
  Scanner scanner(Write(source).c_str());
  Token* consumed = scanner.Scan();
  for (int i = 1; i < count; ++i) {
    Token* current = scanner.Scan();
    for (int j = 0; j < 1 + i % 7; ++j) scanner.Peek();
    ASSERT_TRUE(consumed->text == name(i - 1)) << "consumed token " << i - 1;
    ASSERT_TRUE(current->text == name(i)) << "current token " << i;
    consumed = current;
  }
}

TEST(KeywordMapTest, HashStaysInRangeForAnyText) {
  // Texts whose hash reaches the most negative 32-bit value and wraps.
  std::wstring wide(40, L'\xFFFF');
  EXPECT_LT(Keelo::KeywordMap::Hash(wide.c_str()), 0x80000001u);
  Keelo::KeywordMap map;
  map.set(L"while", 68);
  map.set(wide.c_str(), 5);
  EXPECT_EQ(map.get(L"while", 1), 68);
  EXPECT_EQ(map.get(wide.c_str(), 1), 5);
  EXPECT_EQ(map.get(L"whilst", 1), 1);
  EXPECT_EQ(Keelo::KeywordMap::Hash(L"ab"), (97u * 7u) ^ 98u);
}

// The scanner looks up the first `length` characters of its text, which has
// no terminator there: a key is found by its length only, never by a prefix
// or by a text that differs inside.
TEST(KeywordMapTest, LooksUpTextByLength) {
  Keelo::KeywordMap map;
  map.set(L"do", 67);
  map.set(L"int", 61);
  map.set(L"__attribute__", 83);
  struct Row {
    const wchar_t* text;
    int length;
    int value;
  } rows[] = {
      {L"do", 2, 67},
      {L"double", 2, 67},
      {L"int", 3, 61},
      {L"intx", 3, 61},
      {L"double", 6, 0},
      {L"dxo", 3, 0},
      {L"it", 2, 0},
      {L"d", 1, 0},
      {L"__attribute__", 13, 83},
      {L"__attributx_", 13, 0},
      {L"\xE9nt", 3, 0},
      {L"in\xFFFF", 3, 0},
      {L"", 0, 0},
  };
  for (const Row& row : rows)
    EXPECT_EQ(map.get(row.text, row.length, 0), row.value) << "row " << (&row - rows);
}

// The 32-bit integer reads of wide text: the target's long has 32 bits, so
// values beyond it clamp and report the overflow.
TEST(WideToLong32Test, ReadsAsA32BitLong) {
  struct Row {
    const wchar_t* text;
    int base;
    int32_t value;
    int consumed;
    bool overflow;
  };
  const Row rows[] = {
      {L"123 x", 10, 123, 3, false},
      {L"  -0x1F;", 16, -31, 7, false},
      {L"0xg", 16, 0, 1, false},
      {L"x41", 16, 0, 0, false},
      {L"", 10, 0, 0, false},
      {L"2147483647", 10, 2147483647, 10, false},
      {L"2147483648", 10, INT32_MAX, 10, true},
      {L"-2147483648", 10, INT32_MIN, 11, false},
      {L"-2147483649", 10, INT32_MIN, 11, true},
      {L"1011'", 8, 521, 4, false},
      {L"777777777777777777777", 8, INT32_MAX, 21, true},
      {L"ffffFFFF", 16, INT32_MAX, 8, true},
  };
  for (const Row& r : rows) {
    const wchar_t* end = nullptr;
    bool overflow = false;
    EXPECT_EQ(Keelo::WideToLong32(r.text, r.base, &end, &overflow), r.value) << r.text;
    EXPECT_EQ(end - r.text, r.consumed) << r.text;
    EXPECT_EQ(overflow, r.overflow) << r.text;
  }
  EXPECT_EQ(Keelo::WideToInt32(L"99999999999"), INT32_MAX);
  EXPECT_EQ(Keelo::WideToInt32(L"12abc"), 12);
  EXPECT_EQ(Keelo::WideToInt32(L"abc"), 0);
}

// ---- fatal exits: exact message on standard output, exit code 1 ----

TEST_F(ScannerTest, MissingFileIsFatal) {
  std::wstring name = pelmora::WidenAnsi(Path("missing.c"));
  ExpectFatal([&] { Scanner scanner(name.c_str()); },
              "--- Cannot open file " + Path("missing.c") + "\n");
}

TEST_F(ScannerTest, FolderIsNoFile) {
  std::wstring name = pelmora::WidenAnsi(dir_.Path());
  ExpectFatal([&] { Scanner scanner(name.c_str()); }, "--- Cannot open file " + dir_.Path() + "\n");
}

TEST_F(ScannerTest, IllegalByteOrderMarkIsFatal) {
  for (const char* start : {"\xEF\xBB\x41 a", "\xEF", "\xEF\xBF\xBB"}) {
    std::wstring name = Write(start);
    ExpectFatal([&] { Scanner scanner(name.c_str()); }, "Illegal byte order mark at start of file");
  }
}

TEST_F(ScannerTest, TooLongTokenIsFatal) {
  for (std::string token : {std::string(32768, 'x'), "\"" + std::string(40000, 's') + "\""}) {
    std::wstring name = Write("a " + token);
    ExpectFatal(
        [&] {
          Scanner scanner(name.c_str());
          while (scanner.Scan()->kind != Keelo::tkEOF) {}
        },
        "--- Too long token value\n");
  }
}

TEST_F(ScannerTest, PositionOutsideTheFileIsFatal) {
  std::wstring name = Write("abc");
  std::string path = Path("in.c");
  for (int position : {-1, 4}) {
    ExpectFatal(
        [&] {
          Keelo::Buffer buffer(std::fopen(path.c_str(), "rb"));
          buffer.SetPos(position);
        },
        "--- buffer out of bounds access, position: " + std::to_string(position) + "\n");
  }
}

// The dump program itself: markers applied in -p mode, and the fatal exits
// with their message on standard output only.
TEST_F(ScannerTest, TokdumpProgram) {
  if (access((std::string(PELMORA_BINARY_DIR) + "/tools/tokdump").c_str(), X_OK) != 0)
    GTEST_SKIP() << "tokdump not built";
  Write("a\r\n#line 10 \"f.c\"\r\n\r\nb\n");
  RunResult parsed = RunTokdump({"-p", Path("in.c")});
  EXPECT_EQ(parsed.status, 0);
  EXPECT_EQ(parsed.out, "@ " + Path("in.c") + "\n1:1 1 a\n@ f.c\n11:1 1 b\n12:1 0 \n");
  EXPECT_EQ(parsed.err, "");

  RunResult missing = RunTokdump({Path("missing.c")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "--- Cannot open file " + Path("missing.c") + "\n");
  EXPECT_EQ(missing.err, "");

  Write("\xEF\xBB");
  RunResult mark = RunTokdump({"-p", Path("in.c")});
  EXPECT_EQ(mark.status, 1);
  EXPECT_EQ(mark.out, "Illegal byte order mark at start of file");
  EXPECT_EQ(mark.err, "");

  Write("x " + std::string(32768, 'y'));
  RunResult tooLong = RunTokdump({Path("in.c")});
  EXPECT_EQ(tooLong.status, 1);
  EXPECT_EQ(tooLong.out, "--- Too long token value\n");
  EXPECT_EQ(tooLong.err, "");
}

}  // namespace
