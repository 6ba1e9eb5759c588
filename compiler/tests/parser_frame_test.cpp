// The parser frame: token reading across line markers, syntax-error reports,
// the symbol sets and the look-ahead resolvers.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/object.h"
#include "compiler/parser.h"
#include "compiler/scanner.h"
#include "compiler/type.h"
#include "platform/text.h"
#include "test_support/scratch_folder.h"

namespace {

using Keelo::Parser;
using Keelo::Token;

// Gives each test a parser with one open scope and a private folder for a single input file. Names
// that must be types are declared first, then Open starts the file, then Get or a resolver runs.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    path_ = dir_.File("in.c");
    parser_.InitState(false);
    parser_.environment->OpenScope(L"$globals", false);
  }
  // Also runs after a test that has released the scanner itself, so a repeated ReleaseScanner has
  // to be harmless.
  void TearDown() override { parser_.ReleaseScanner(); }

  // Starts reading a file with this text; the name handed to the scanner is
  // a temporary, so tokens must not depend on it.
  void Open(const std::string& source) {
    // The scanner is held by a plain pointer, so the old one has to go before the pointer is
    // replaced and its file overwritten. On a test's first Open there is none yet.
    parser_.ReleaseScanner();
    // The unnamed stream closes at the end of this statement, so the text is complete when the
    // scanner opens the file. Binary mode keeps CR and LF exactly as the test wrote them.
    std::ofstream(path_, std::ios::binary) << source;
    std::wstring name = pelmora::WidenAnsi(path_);
    parser_.scanner = new Keelo::Scanner(name.c_str());
    parser_.BeginParse();
  }

  // Declares the name as a typedef, which lets the resolvers tell "T y;" (a declaration) from "x =
  // 1;" (an expression). The entry lives in the environment, not in the scanner, so it can be made
  // before Open.
  void DeclareType(const wchar_t* name) {
    parser_.environment->Declare(name, Keelo::OK_TYPE, Keelo::SC_TYPEDEF, 0, Keelo::MakeInt(true));
  }

  // Consumes tokens until the look-ahead's text is `text`.
  void GetTo(const wchar_t* text) {
    // Nothing is consumed when the look-ahead already matches. The search only goes forward, so
    // callers must list their stops in source order.
    while (std::wstring(parser_.lookahead->text) != text) {
      // Ends the loop at the end of the file, where Get could never bring a match. The assertion
      // returns from GetTo only; the calling test goes on with its next statement.
      ASSERT_NE(parser_.lookahead->kind, Keelo::tkEOF) << "no token " << text;
      parser_.Get();
    }
  }

  std::wstring LookaheadFile() const { return parser_.lookahead->file; }

  Parser parser_;
  pelmora::test::ScratchFolder dir_;
  std::string path_;
};

// ---- token reading and line markers ----

TEST_F(FrameTest, MarkerRenumbersTheFollowingTokens) {
  Open("x\n#line 20 \"f.c\"\ny z\n");
  EXPECT_EQ(parser_.lookahead->line, 1);
  EXPECT_EQ(LookaheadFile(), pelmora::WidenAnsi(path_));
  parser_.Get();  // consumes x; the marker passes
  EXPECT_EQ(std::wstring(parser_.lookahead->text), L"y");
  EXPECT_EQ(parser_.lookahead->line, 20);
  EXPECT_EQ(parser_.lookahead->col, 1);
  EXPECT_EQ(LookaheadFile(), L"f.c");
  // The consumed token is the parser's own copy and keeps its position.
  EXPECT_EQ(parser_.t, &parser_.dummyToken);
  EXPECT_EQ(std::wstring(parser_.t->text), L"x");
  EXPECT_EQ(parser_.t->line, 1);
  EXPECT_EQ(std::wstring(parser_.t->file), pelmora::WidenAnsi(path_));
  parser_.Get();
  EXPECT_EQ(parser_.lookahead->line, 20);
  EXPECT_EQ(parser_.lookahead->col, 3);
}

// A blank line after a marker: b is on line 11, column 1, for LF, CR LF and
// lone-CR files alike.
TEST_F(FrameTest, BlankLineAfterMarkerForEveryLineEnd) {
  for (std::string eol : {"\n", "\r\n", "\r"}) {
    Open("a" + eol + "#line 10 \"f.c\"" + eol + eol + "b" + eol + eol + "  c");
    parser_.Get();
    EXPECT_EQ(parser_.lookahead->line, 11) << "line end size " << eol.size();
    EXPECT_EQ(parser_.lookahead->col, 1) << "line end size " << eol.size();
    parser_.Get();
    EXPECT_EQ(parser_.lookahead->line, 13);
    EXPECT_EQ(parser_.lookahead->col, 3);
  }
}

// Tokens scanned ahead by a resolver before the marker was applied move with
// the new numbering.
TEST_F(FrameTest, MarkerCorrectsTokensPeekedBeforeIt) {
  Open("a\n#line 10 \"a.c\"\nb\n\nc = 1\n");
  EXPECT_TRUE(parser_.IsAssignment());  // peeks b and c past the marker, up to "="
  parser_.Get();
  EXPECT_EQ(parser_.lookahead->line, 10);
  parser_.Get();
  EXPECT_EQ(std::wstring(parser_.lookahead->text), L"c");
  EXPECT_EQ(parser_.lookahead->line, 12);
  EXPECT_EQ(LookaheadFile(), L"a.c");
}

TEST_F(FrameTest, MarkerAtTheStartAndConsecutiveMarkers) {
  Open("#line 1 \"m.c\"\n#line 7 \"n.c\"\nq\n#line 3\nr");
  EXPECT_EQ(std::wstring(parser_.lookahead->text), L"q");
  EXPECT_EQ(parser_.lookahead->line, 7);
  EXPECT_EQ(LookaheadFile(), L"n.c");
  parser_.Get();  // a marker without a file name only renumbers
  EXPECT_EQ(std::wstring(parser_.lookahead->text), L"r");
  EXPECT_EQ(parser_.lookahead->line, 3);
  EXPECT_EQ(LookaheadFile(), L"n.c");
}

TEST_F(FrameTest, MarkerFileNameEscapesAndInterning) {
  // After C++ escaping the file holds dir\\x.c, and the marker's own escape reduces that to
  // dir\x.c. The extra blanks and the CR around the name must not disturb the marker.
  Open("#  line 5 \"dir\\\\x.c\"  \r\na\n#line 9 \"dir\\\\x.c\"\nb");
  const wchar_t* first = parser_.lookahead->file;
  EXPECT_EQ(std::wstring(first), L"dir\\x.c");
  EXPECT_EQ(parser_.lookahead->line, 5);
  parser_.Get();
  EXPECT_EQ(parser_.lookahead->file, first);  // equal names are stored once
  EXPECT_EQ(parser_.lookahead->line, 9);
}

// Line numbers beyond the int range are clamped, never overflowed; negative
// ones are taken as they are.
TEST_F(FrameTest, ExtremeLineNumbers) {
  // a already sits at the largest int; b, one line below, would overflow and so stays at the same
  // number.
  Open("#line 99999999999 \"h.c\"\na\nb\n");
  EXPECT_EQ(parser_.lookahead->line, 2147483647);
  parser_.Get();
  EXPECT_EQ(parser_.lookahead->line, 2147483647);
  // The smallest int goes to the empty line, so d is one higher: -2147483648 + 1 = -2147483647.
  Open("#line -5 \"h.c\"\nc\n#line -2147483648 \"h.c\"\n\nd");
  EXPECT_EQ(parser_.lookahead->line, -5);
  parser_.Get();
  EXPECT_EQ(parser_.lookahead->line, -2147483647);
}

// The file name and the last consumed token outlive the file's scanner.
TEST_F(FrameTest, NamesAndLastTokenOutliveTheScanner) {
  Open("first second");
  parser_.Get();
  // From here on only the parser's own data is left: t points to its dummyToken and the name is
  // kept in fileNames, so neither may refer to the scanner's memory.
  parser_.ReleaseScanner();
  ASSERT_NE(parser_.t, nullptr);
  EXPECT_EQ(std::wstring(parser_.t->text), L"first");
  EXPECT_EQ(std::wstring(parser_.t->file), pelmora::WidenAnsi(path_));
  EXPECT_EQ(parser_.fileNames.count(pelmora::WidenAnsi(path_)), 1u);
}

// ---- syntax errors ----

struct SyntaxCase {
  // The error number given to SyntaxError. The report prints it plus one with three digits, so 12
  // appears as S013 and 200 as S201.
  int index;
  const char* line;  // after the position
};

TEST_F(FrameTest, SyntaxErrorsPrintOneLineAtTheLookahead) {
  const std::vector<SyntaxCase> cases = {
      {12, "syntax error S013 -- expected ';'"},
      {0, "syntax error S001 -- expected end-of-file"},
      {84,
       "syntax error S085 -- expected '??"
       "?'"},
      {93, "syntax error S094 -- invalid expression"},
      {95, "syntax error S096 -- invalid expression"},
      {104, "syntax error S105 -- invalid 'struct', 'union' or 'enum'"},
      {122, "syntax error S123 -- invalid 'break' or 'continue'"},
      {200, "syntax error S201 -- unexpected syntax error"},
  };
  for (const SyntaxCase& c : cases) {
    Open("a\n#line 4 \"s.c\"\n  b");
    parser_.Get();
    int before = parser_.errors.count;
    testing::internal::CaptureStderr();
    // Stays 0 if nothing is thrown, so the check for -1 also proves that SyntaxError throws.
    int thrown = 0;
    try {
      parser_.SyntaxError(c.index);
    } catch (Keelo::ErrorException e) { thrown = e; }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("\"s.c\":4:3: ") + c.line + "\n");
    EXPECT_EQ(thrown, -1);
    EXPECT_EQ(parser_.errors.count, before + 1);
    EXPECT_EQ(std::wstring(parser_.lookahead->text), L"b");  // nothing consumed
  }
}

TEST_F(FrameTest, ExpectConsumesOrReports) {
  // The tokens are in columns 1, 3 and 5. Two matching calls move on to b; the third meets the
  // wrong kind there and reports 1:5.
  Open("a ; b");
  parser_.Expect(Keelo::tkIdent);
  parser_.Expect(Keelo::tkSemicolon);
  EXPECT_EQ(std::wstring(parser_.t->text), L";");
  testing::internal::CaptureStderr();
  EXPECT_THROW(parser_.Expect(Keelo::tkOpenParen), Keelo::ErrorException);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\"" + path_ + "\":1:5: syntax error S006 -- expected '('\n");
  EXPECT_EQ(std::wstring(parser_.lookahead->text), L"b");
}

TEST_F(FrameTest, UnrecognisedTextIsReportedAsItsToken) {
  Open("$");
  // Capturing starts after Open, so the comparison covers just what Expect prints: the kind it
  // wanted, not the character it met.
  testing::internal::CaptureStderr();
  EXPECT_THROW(parser_.Expect(Keelo::tkIdent), Keelo::ErrorException);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\"" + path_ + "\":1:1: syntax error S002 -- expected 'identifier'\n");
}

TEST_F(FrameTest, ErrorBelowTheDistanceIsSilent) {
  Open("a");
  // A distance of 1 is too small for a report. SyntaxError then prints, throws and counts nothing,
  // but still sets the distance back to 0.
  parser_.errorDistance = 1;
  testing::internal::CaptureStderr();
  parser_.SyntaxError(12);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(parser_.errorDistance, 0);
  EXPECT_EQ(parser_.errors.count, 0);
}

TEST_F(FrameTest, EmptyFileParses) {
  // Open is not used because it calls BeginParse itself; here Parse has to start with a scanner
  // that has not been read yet.
  std::ofstream(path_, std::ios::binary) << "";
  std::wstring name = pelmora::WidenAnsi(path_);
  parser_.scanner = new Keelo::Scanner(name.c_str());
  EXPECT_NO_THROW(parser_.Parse());
  EXPECT_EQ(parser_.lookahead->kind, Keelo::tkEOF);
}

// ---- symbol sets ----

TEST(SymbolSetTest, MembersOfTheSets) {
  Parser parser;
  Token token;
  // InSymbolSet goes by the kind of the look-ahead, so one local token whose kind changes for each
  // question is enough; no scanner or file is needed.
  parser.lookahead = &token;
  auto in = [&](int set, int kind) {
    token.kind = kind;
    return parser.InSymbolSet(set);
  };
  using namespace Keelo;
  struct Row {
    int set;
    std::vector<int> yes, no;
  };
  // The rows sample each set near its borders and are not full member lists. tkConst, for example,
  // is in ssQualifiedType but not in ssSimpleType.
  const std::vector<Row> rows = {
      {Parser::ssEndOfFile, {tkEOF}, {tkSemicolon}},
      {Parser::ssExpressionStart,
       {tkIdent, tkNumber, tkString, tkCharacter, tkOpenParen, tkPlus, tkMinus, tkTimes, tkBAnd,
        tkPlusPlus, tkMinusMinus, tkNot, tkTilde, tkSizeof},
       {tkSemicolon, tkSlash, tkShort, tkOpenBracket}},
      {Parser::ssRelational,
       {tkLessThan, tkGreatThan, tkLessEqual, tkGreatEqual},
       {tkEqualEqual, tkShiftLeft}},
      {Parser::ssQualifiedType,
       {tkIdent, tkVoid, tkConst, tkFar, tkVolatile, tkShort, tkEnum},
       {tkTypedef, tkStatic, tkBool}},
      {Parser::ssSimpleType, {tkIdent, tkUnion, tkUnsigned, tkShort}, {tkConst, tkFar, tkVolatile}},
      {Parser::ssIntegerKeyword, {tkLong, tkInt, tkChar, tkShort}, {tkSigned, tkUnsigned}},
      {Parser::ssIntegerType, {tkSigned, tkUnsigned, tkLong, tkShort}, {tkVoid, tkIdent}},
      {Parser::ssMemberDeclarator,
       {tkIdent, tkOpenParen, tkSemicolon, tkComma, tkTimes},
       {tkColon, tkOpenBracket}},
      {Parser::ssDeclarationStart,
       {tkIdent, tkExtern, tkTypedef, tkShort, tkFar},
       {tkSizeof, tkOpenParen}},
      {Parser::ssBlockItem,
       {tkSizeof, tkTypedef, tkOpenBrace, tkSemicolon, tkReturn, tkGoto},
       {tkElse, tkCase, tkClosedBrace}},
      {Parser::ssStorageClass, {tkExtern, tkRegister, tkAuto, tkStatic, tkTypedef}, {tkConst}},
      {Parser::ssExpressionOrType, {tkNumber, tkConst, tkShort}, {tkSemicolon, tkStatic}},
      {Parser::ssExpressionStatement, {tkSemicolon, tkTilde}, {tkOpenBrace, tkIf}},
      {Parser::ssKeywordStatement,
       {tkOpenBrace, tkIf, tkDo, tkWhile, tkFor, tkSwitch, tkGoto, tkBreak, tkContinue, tkReturn},
       {tkSemicolon, tkIdent, tkElse}},
      {Parser::ssStatement, {tkSemicolon, tkIdent, tkSwitch}, {tkInt, tkCase, tkDefault}},
  };
  for (const Row& row : rows) {
    for (int kind : row.yes)
      EXPECT_TRUE(in(row.set, kind)) << "set " << row.set << " kind " << kind;
    for (int kind : row.no)
      EXPECT_FALSE(in(row.set, kind)) << "set " << row.set << " kind " << kind;
  }
  // These kinds belong to no set. The loop goes by set number, so a set added below kSymbolSets is
  // checked too without a new row.
  for (int set = 0; set < Parser::kSymbolSets; ++set)
    for (int kind : {tkBool, tkElse, tkCase, tkDefault, tkAttribute, tkLineMarker, tkUnknown})
      EXPECT_FALSE(in(set, kind)) << "set " << set << " kind " << kind;
}

// ---- resolvers ----

enum Resolver {
  Assignment,
  Conditional,
  FunctionDecl,
  Label,
  NotLastComma,
  Expression,
  TypeName,
  PostIncDec
};

struct ResolverCase {
  Resolver resolver;
  const char* source;
  bool expected;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ResolverCase; without it the struct's raw bytes would be shown. The resolver appears as its
// number, as in "0: a == b".
void PrintTo(const ResolverCase& c, std::ostream* os) { *os << c.resolver << ": " << c.source; }

class ResolverTest : public FrameTest, public ::testing::WithParamInterface<ResolverCase> {
 protected:
  bool Run(Resolver r) {
    switch (r) {
      case Assignment: return parser_.IsAssignment();
      case Conditional: return parser_.IsConditional();
      case FunctionDecl: return parser_.IsFunctionDecl();
      case Label: return parser_.IsLabel();
      case NotLastComma: return parser_.IsNotLastComma();
      case Expression: return parser_.IsExpression();
      case TypeName: return parser_.IsTypeName();
      case PostIncDec: return parser_.IsPostIncDec();
    }
    // A resolver without a case above would end here, and rows that expect false would pass
    // without asking the parser.
    return false;
  }
};

TEST_P(ResolverTest, DecidesWithoutConsuming) {
  DeclareType(L"T");
  Open(GetParam().source);
  // The address is compared, not the text: a resolver may peek ahead but must leave the same token
  // as look-ahead. Asking twice shows that the first walk does not change the second answer.
  const Token* before = parser_.lookahead;
  EXPECT_EQ(Run(GetParam().resolver), GetParam().expected);
  EXPECT_EQ(parser_.lookahead, before);
  EXPECT_EQ(Run(GetParam().resolver), GetParam().expected);  // the same answer again
}

// The sources probe what each walk steps over and where it stops. In "a[i = 1] = 2" the inner = is
// skipped with its brackets and the outer one counts, while "f(a = 1);" has only an inner one. "x,
// y = 1" ends at the comma. "a = b ? c : d" is not conditional at a, since = comes before the
// question mark. In "int (*f)(int);" a parenthesis comes before the name, so it is no function
// declaration.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolverTest,
    ::testing::Values(
        ResolverCase{Assignment, "a[i = 1] = 2", true},
        ResolverCase{Assignment, "f(a = 1);", false}, ResolverCase{Assignment, "*p += 1", true},
        ResolverCase{Assignment, "a == b", false}, ResolverCase{Assignment, "x, y = 1", false},
        ResolverCase{Assignment, "a ? b = 1 : c", true},
        ResolverCase{Assignment, "f(a; b = 1", false},
        ResolverCase{Assignment, "a\n#line 5 \"x.c\"\n= 1", true},
        ResolverCase{Conditional, "a = b ? c : d", false},
        ResolverCase{Conditional, "b ? c : d", true},
        ResolverCase{Conditional, "f(a ? b : c);", false},
        ResolverCase{Conditional, "x[1] > 2 ? 1 : 0", true},
        ResolverCase{FunctionDecl, "int *f(void);", true},
        ResolverCase{FunctionDecl, "int (*f)(int);", false},
        ResolverCase{FunctionDecl, "struct s f(void)", true},
        ResolverCase{FunctionDecl, "T const g(", true}, ResolverCase{FunctionDecl, "T T2;", false},
        ResolverCase{FunctionDecl, "int x, y;", false}, ResolverCase{FunctionDecl, "x f(", false},
        ResolverCase{FunctionDecl, "struct", false},
        ResolverCase{FunctionDecl, "struct { int a; } f(", false},
        ResolverCase{Label, "lab: x", true}, ResolverCase{Label, "lab = 1", false},
        ResolverCase{Label, "T", false}, ResolverCase{NotLastComma, ", 2 }", true},
        ResolverCase{NotLastComma, ", }", false}, ResolverCase{NotLastComma, "1, 2", false},
        ResolverCase{Expression, "short x;", false}, ResolverCase{Expression, "x = 1;", true},
        ResolverCase{Expression, "T y;", false}, ResolverCase{Expression, "lab: ;", false},
        ResolverCase{Expression, ";", true}, ResolverCase{Expression, "{", false},
        ResolverCase{Expression, "return 0;", false},
        ResolverCase{Expression, "typedef int U;", false}, ResolverCase{Expression, "(T)x", true},
        ResolverCase{Expression, "x", true}, ResolverCase{TypeName, "T", true},
        ResolverCase{TypeName, "x", false}, ResolverCase{TypeName, "const", true},
        ResolverCase{TypeName, "typedef", false},
        ResolverCase{PostIncDec, "p->next->count++", true}, ResolverCase{PostIncDec, "(x)++", true},
        ResolverCase{PostIncDec, "x + 1", false}, ResolverCase{PostIncDec, "a[i](j).m--", true},
        ResolverCase{PostIncDec, "a.1++", false}, ResolverCase{PostIncDec, "x", false},
        ResolverCase{PostIncDec, "(x", false}, ResolverCase{PostIncDec, "++x", false}));

// The resolvers of the assignment, conditional and logical levels share what
// they walked from one look-ahead: whichever asks first and however far it
// walked, each answer is the one of its own walk, and a Get starts afresh.
TEST_F(FrameTest, ExpressionResolversShareTheirWalk) {
  struct Step {
    const wchar_t* at;  // the look-ahead's text
    const char* order;  // the resolvers in the order asked: A, C, L
    bool assignment, conditional, logical;
  };
  const Step steps[] = {
      {L"a", "CAL", true, false, false},  {L"b", "LAC", false, true, false},
      {L"c", "ACL", false, false, false}, {L"d", "CLA", false, false, true},
      {L"e", "LCA", false, false, false}, {L"f", "ALC", true, false, true},
      {L"g", "CA", false, true, false},
  };
  // At f two answers are yes: the logical question stops at ||, the assignment question walks on
  // over it to =. At b the question mark comes before ||, so only the conditional answer is yes.
  Open(
      "a = b ? c : d || e;\n"
      "f(x = 1) || y = 2;\n"
      "g[i ? 1 : 2] ? h : k;\n");
  for (const Step& step : steps) {
    GetTo(step.at);
    // Across the steps each of the three questions is sometimes the one that starts the walk and
    // sometimes one that finds it partly done.
    for (const char* r = step.order; *r; ++r) {
      switch (*r) {
        case 'A':
          EXPECT_EQ(parser_.IsAssignment(), step.assignment)
              << *r << " at " << static_cast<char>(step.at[0]);
          break;
        case 'C':
          EXPECT_EQ(parser_.IsConditional(), step.conditional)
              << *r << " at " << static_cast<char>(step.at[0]);
          break;
        case 'L':
          EXPECT_EQ(parser_.LogicalOperatorAhead(), step.logical)
              << *r << " at " << static_cast<char>(step.at[0]);
          break;
      }
    }
  }
}

// A walk over a group keeps where the group and the groups inside it end;
// later questions from the same or from inner tokens, whole groups or groups
// cut short by a semicolon, get the answers of a fresh walk.
TEST_F(FrameTest, GroupEndsFoundOnceServeLaterWalks) {
  struct Step {
    const wchar_t* at;  // the look-ahead's text
    bool postIncDec, assignment;
  };
  const Step steps[] = {
      {L"f", true, false},  {L"g", true, false},  {L"h", false, false}, {L"x", false, false},
      {L"y", false, false}, {L"k", false, false}, {L"m", false, false}, {L"n", false, false},
      {L"(", true, true},   {L"u", false, false}, {L"v", false, false},
  };
  // Behind the groups of f and g comes ++, but behind h(x) another closing parenthesis. In the
  // second line the semicolon cuts the groups of k and m short, so the ++ after it counts for
  // neither. The step "(" follows n, so GetTo stops at the one opening the third line.
  Open(
      "f(g(h(x))++, y)++;\n"
      "k(m(n ; 1)++;\n"
      "(u[(v)])++ = 1;\n");
  // Switches at each step which question walks first, so either walk may be the one that finds the
  // group ends for the other.
  bool postIncDecFirst = true;
  for (const Step& step : steps) {
    GetTo(step.at);
    const char at = static_cast<char>(step.at[0]);
    if (postIncDecFirst) { EXPECT_EQ(parser_.IsPostIncDec(), step.postIncDec) << "at " << at; }
    EXPECT_EQ(parser_.IsAssignment(), step.assignment) << "at " << at;
    EXPECT_EQ(parser_.IsPostIncDec(), step.postIncDec) << "again at " << at;
    postIncDecFirst = !postIncDecFirst;
  }
}

}  // namespace
