// Diagnostics: message tables, field substitution, the four line forms and
// the internal-check reports, checked against the exact texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/error_manager.h"

namespace Keelo {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Makes one char of each wide character, so text survives whole where its characters fit a char;
// the codes passed here, such as "E001", are plain ASCII.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// The letter of the code picks the table, and the digits after it are the number looked up there.
struct NumberedText {
  std::wstring code;
  std::wstring text;
};

// Looks up each row in the table its letter names and tallies the rows per table. The tallies are
// then held against the tables' own counts, so a message added with its count raised but without a
// row here fails the test.
TEST(MessageTables, EveryNumberPrintsItsExactText) {
  const std::vector<NumberedText> expected = {
      {L"E001", L"break not allowed"},
      {L"E002", L"case or default construct required"},
      {L"E003", L"case value '%s' already used"},
      {L"E004", L"continue not allowed"},
      {L"E005", L"field not defined: '%s'"},
      {L"E006", L"function arguments mismatch, expected '%s', found '%s'"},
      {L"E007", L"function body already defined"},
      {L"E008", L"name declared twice: '%s'"},
      {L"E009", L"illegal array initialization"},
      {L"E010", L"illegal array length: '%s'"},
      {L"E011", L"illegal nested function declaration"},
      {L"E012", L"illegal left side in the assignment: '%s' from '%s'"},
      {L"E013", L"illegal operation with pointers: '%s' and '%s'"},
      {L"E014", L"illegal cast, unexpected identifier: '%s'"},
      {L"E015", L"illegal cast, expected '%s', found '%s'"},
      {L"E016", L"illegal character: '%s'"},
      {L"E017", L"illegal comparison: '%s' and '%s'"},
      {L"E018", L"too many initializers"},
      {L"E019", L"illegal struct (or union) definition"},
      {L"E020", L"illegal empty struct"},
      {L"E021", L"illegal 'extern' declaration"},
      {L"E022", L"illegal 'extern' initialization"},
      {L"E023", L"illegal 'extern' function declaration"},
      {L"E024", L"illegal 'extern' declaration of static function: '%s'"},
      {L"E025", L"illegal initialization"},
      {L"E026", L"global object required: found '%s'"},
      {L"E027", L"illegal size in declaration: '%s'"},
      {L"E028", L"illegal size: '%s'"},
      {L"E029", L"illegal 'static' initialization"},
      {L"E030", L"illegal sum expression: '%s' and '%s'"},
      {L"E031", L"illegal void type declaration"},
      {L"E032", L"integer or pointer required: found '%s'"},
      {L"E033", L"integer required: found '%s'"},
      {L"E034", L"invalid native or builtin function index: '%s'"},
      {L"E035", L"invalid assignment to constant left-value: '%s'"},
      {L"E036", L"left-value required: '%s'"},
      {L"E037", L"name required in declaration"},
      {L"E038", L"name required"},
      {L"E039", L"symbol is not a function: '%s'"},
      {L"E040", L"initializer is not a constant"},
      {L"E041", L"operands must point to same type: '%s' and '%s'"},
      {L"E042", L"operator requires a left-value: '%s'"},
      {L"E043", L"pointer (or array) required: found '%s'"},
      {L"E044", L"pointer required: found '%s'"},
      {L"E045", L"statement cannot return a value"},
      {L"E046", L"constant expression required"},
      {L"E047", L"struct (or union) required: found '%s'"},
      {L"E048", L"array or struct (or union) required on the left side"},
      {L"E049", L"symbol '%s' not defined"},
      {L"E050", L"symbol already defined: '%s'"},
      {L"E051", L"label already defined: '%s'"},
      {L"E052", L"label not defined: '%s'"},
      {L"E053", L"illegal escape sequence"},
      {L"E054", L"tag or members definition expected"},
      {L"E055", L"too few arguments"},
      {L"E056", L"too many arguments"},
      {L"E057", L"type already defined: '%s'"},
      {L"E058", L"type mismatch in return value, expected '%s', found '%s'"},
      {L"E059", L"type mismatch: incompatible structs, expected '%s', found '%s'"},
      {L"E060", L"type mismatch, expected '%s', found '%s'"},
      {L"E061", L"type mismatch: '%s' differs in levels of indirection from '%s'"},
      {L"E062", L"type not defined: '%s'"},
      {L"E063", L"invalid ellipsis argument in builtin function"},
      {L"E064", L"duplicate type qualifier: '%s'"},
      {L"E065", L"illegal use of 'far' object"},
      {L"W001", L"different indirection levels"},
      {L"W002", L"integer value used as pointer"},
      {L"W003", L"conversion from '%s' to '%s'"},
      {L"W004", L"underflow in constant value '%s'"},
      {L"W005", L"overflow in constant value '%s'"},
      {L"W006", L"function should return a value"},
      {L"W007", L"string too long for array '%s'"},
      {L"W008", L"function call missing argument list"},
      {L"L001", L"external symbol '%s' not defined"},
      {L"L002", L"out of code space"},
      {L"L003", L"out of data space"},
  };
  int errors = 0, warnings = 0, links = 0;
  for (const NumberedText& row : expected) {
    // Drops the letter and reads the rest as decimal: "E008" gives "008", which std::stoi turns
    // into 8.
    int number = std::stoi(row.code.substr(1));
    const wchar_t* text = nullptr;
    switch (row.code[0]) {
      case L'E':
        text = ErrorManager::ErrMsg(number);
        ++errors;
        break;
      case L'W':
        text = ErrorManager::WarnMsg(number);
        ++warnings;
        break;
      // The remaining rows start with L; a letter other than E or W would be looked up here too.
      default:
        text = ErrorManager::LinkMsg(number);
        ++links;
        break;
    }
    EXPECT_EQ(std::wstring(text), row.text) << Narrow(row.code);
  }
  // The list has 65 E rows, 8 W rows and 3 L rows. A repeated row would be counted as well, so
  // every number needs exactly one row.
  EXPECT_EQ(errors, ErrorManager::kErrorCount);
  EXPECT_EQ(warnings, ErrorManager::kWarningCount);
  EXPECT_EQ(links, ErrorManager::kLinkCount);
}

// Passes numbers outside the tables and expects the integer -5 to be thrown and a report on
// stderr. The middle of the report holds the source line of the check, which moves with edits
// elsewhere, so the test compares the text before and after it.
TEST(MessageTables, NumberOutsideATableFailsItsCheck) {
  struct Case {
    // The three lookups share one signature, so a plain function pointer lets one loop drive them
    // all.
    const wchar_t* (*table)(int);
    int number;
    // The condition is the source text of the check's argument. Its own parentheses belong to it,
    // so the report shows a double pair: (("missing error message",false)).
    std::string condition, routine;
  };
  // The numbers lie right beside the valid ranges: 0 is below E001, 66 above E065, 9 above W008
  // and 4 above L003; -1 covers a negative number.
  const std::vector<Case> cases = {
      {ErrorManager::ErrMsg, 0, "(\"missing error message\",false)", "Keelo::ErrorManager::ErrMsg"},
      {ErrorManager::ErrMsg, 66, "(\"missing error message\",false)",
       "Keelo::ErrorManager::ErrMsg"},
      {ErrorManager::WarnMsg, 9, "(\"missing warning message\",false)",
       "Keelo::ErrorManager::WarnMsg"},
      {ErrorManager::LinkMsg, 4, "(\"missing linker message\",false)",
       "Keelo::ErrorManager::LinkMsg"},
      {ErrorManager::LinkMsg, -1, "(\"missing linker message\",false)",
       "Keelo::ErrorManager::LinkMsg"},
  };
  for (const Case& c : cases) {
    CaptureStderr();
    int thrown = 0;
    try {
      c.table(c.number);
    } catch (int code) { thrown = code; }
    // Ends the capture begun above, after the handler so that it runs whether or not the call
    // threw. googletest allows one stderr capture at a time, and the next round starts another.
    std::string report = GetCapturedStderr();
    EXPECT_EQ(thrown, -5) << c.routine << " " << c.number;
    std::string head = "\n**CHECK FAILED** (" + c.condition + ")\nat (";
    std::string tail = ") " + c.routine + "\n";
    EXPECT_EQ(report.substr(0, head.size()), head);
    // Asserted because with a report shorter than the tail the unsigned subtraction below would
    // wrap, and substr would throw.
    ASSERT_GE(report.size(), tail.size());
    EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
  }
}

// The position of a text in the list is the number it belongs to, so a new entry must go in at its
// own index; one put in the middle shifts every expectation after it.
TEST(SyntaxTable, EveryIndexPrintsItsDisplayText) {
  const std::vector<std::wstring> expected = {
      L"expected end-of-file",
      L"expected 'identifier'",
      L"expected 'number'",
      L"expected 'string'",
      L"expected 'character'",
      L"expected '('",
      L"expected ')'",
      L"expected '['",
      L"expected ']'",
      L"expected '{'",
      L"expected '}'",
      L"expected ':'",
      L"expected ';'",
      L"expected ','",
      L"expected '?'",
      L"expected '='",
      L"expected '.'",
      L"expected '->'",
      L"expected '...'",
      L"expected '+'",
      L"expected '-'",
      L"expected '*'",
      L"expected '/'",
      L"expected '%'",
      L"expected '|'",
      L"expected '&'",
      L"expected '^'",
      L"expected '++'",
      L"expected '--'",
      L"expected '<<'",
      L"expected '>>'",
      L"expected '=='",
      L"expected '!='",
      L"expected '<'",
      L"expected '>'",
      L"expected '<='",
      L"expected '>='",
      L"expected '+='",
      L"expected '-='",
      L"expected '*='",
      L"expected '/='",
      L"expected '%='",
      L"expected '<<='",
      L"expected '>>='",
      L"expected '|='",
      L"expected '&='",
      L"expected '^='",
      L"expected 'void'",
      L"expected 'structure'",
      L"expected 'enumeration'",
      L"expected 'union'",
      L"expected 'extern'",
      L"expected 'register'",
      L"expected 'auto'",
      L"expected 'static'",
      L"expected 'signed'",
      L"expected 'unsigned'",
      L"expected 'const'",
      L"expected 'far'",
      L"expected 'volatile'",
      L"expected 'long'",
      L"expected 'int'",
      L"expected 'char'",
      L"expected 'bool'",
      L"expected 'typedef'",
      L"expected 'if'",
      L"expected 'else'",
      L"expected 'do'",
      L"expected 'while'",
      L"expected 'for'",
      L"expected 'switch'",
      L"expected 'case'",
      L"expected 'default'",
      L"expected 'goto'",
      L"expected 'break'",
      L"expected 'continue'",
      L"expected 'return'",
      L"expected '||'",
      L"expected '&&'",
      L"expected '!'",
      L"expected '~'",
      L"expected 'sizeof'",
      L"expected 'short'",
      L"expected '__attribute__'",
      L"expected '?\?\?'",
      L"invalid additive operator",
      L"invalid multiplicative operator",
      L"invalid shift operator",
      L"invalid relational operator",
      L"invalid comparison operator",
      L"invalid assignment operator",
      L"invalid assignment",
      L"invalid conditional expression",
      L"invalid expression",
      L"invalid expression",
      L"invalid expression",
      L"invalid expression",
      L"invalid basic type",
      L"invalid 'left-value'",
      L"invalid 'literal' constant",
      L"invalid 'left-value'",
      L"invalid 'left-value'",
      L"invalid integral type",
      L"invalid type specifier",
      L"invalid 'struct', 'union' or 'enum'",
      L"invalid 'storage-qualifier'",
      L"invalid 'storage-class'",
      L"invalid array or 'struct' initialization",
      L"invalid initialization",
      L"invalid initialization",
      L"invalid declaration",
      L"invalid function arguments",
      L"invalid declaration",
      L"invalid member of 'struct' or 'union'",
      L"invalid declaration",
      L"invalid function declaration",
      L"invalid statement",
      L"invalid 'for'",
      L"invalid 'while'",
      L"invalid 'do while'",
      L"invalid 'if'",
      L"invalid 'if'",
      L"invalid 'break' or 'continue'",
  };
  // Stops here on a different length, since the loop below uses one index for both the table and
  // this list.
  ASSERT_EQ(expected.size(), static_cast<size_t>(kSyntaxErrorEntries));
  DisplayNameMap names;
  FillDisplayNames(names);
  // One fewer than the 123 indexes, 0 to 122: indexes 95 and 96 have the same raw text, "invalid
  // Base".
  EXPECT_EQ(names.size(), 122u);
  for (int n = 0; n < kSyntaxErrorEntries; ++n)
    EXPECT_EQ(SyntaxErrorText(names, SyntaxErrorTable(n), n), expected[n]) << "index " << n;
}

// Checks the texts before display names are put in, and what comes back for input the tables do
// not hold: a number outside 0 to 122 gives a general text, and an unknown name is returned as it
// is.
TEST(SyntaxTable, RawTextsAndFallback) {
  EXPECT_EQ(SyntaxErrorTable(0), L"EOF expected");
  // The string is three question marks and " expected"; the backslash is part of an escape and
  // does not appear in it.
  EXPECT_EQ(SyntaxErrorTable(84), L"?\?? expected");
  EXPECT_EQ(SyntaxErrorTable(95), L"invalid Base");
  EXPECT_EQ(SyntaxErrorTable(96), L"invalid Base");
  EXPECT_EQ(SyntaxErrorTable(122), L"invalid Jump");
  DisplayNameMap names;
  FillDisplayNames(names);
  // One below the first index, one past the last, and one far beyond it.
  for (int n : {-1, 123, 500}) {
    EXPECT_EQ(SyntaxErrorTable(n), L"unexpected syntax error");
    EXPECT_EQ(SyntaxErrorText(names, SyntaxErrorTable(n), n), L"unexpected syntax error");
  }
  EXPECT_EQ(LookupDisplayName(names, L"NoSuchName"), L"NoSuchName");
  EXPECT_EQ(SyntaxErrorText(names, L"short", 3), L"short");  // too short to hold " expected"
}

// One call of FormatFields and its result. The list of values takes both texts and integers.
struct FormatCase {
  const char* what;
  std::wstring format;
  MessageArgs values;
  std::wstring text;
};

// Fields take the values from left to right. In "%x %s" the unknown %x is copied and uses up no
// value, so "v" lands in %s. A value is not scanned again, which keeps the "%s" inside "a%sb%d%n"
// as text. Zero padding counts the sign, so -5 in %03d gives "-05", while 1234 keeps its four
// digits.
TEST(FormatFields, OwnSubstitution) {
  const std::vector<FormatCase> cases = {
      {"two texts",
       L"expected '%s', found '%s'",
       {L"int", L"char *"},
       L"expected 'int', found 'char *'"},
      {"extra values ignored", L"'%s' and '%s'", {L"a", L"b", L"c"}, L"'a' and 'b'"},
      {"missing value left empty",
       L"expected '%s', found '%s'",
       {L"int"},
       L"expected 'int', found ''"},
      {"no values", L"name declared twice: '%s'", {}, L"name declared twice: ''"},
      {"percent in a value is text", L"'%s'", {L"a%sb%d%n"}, L"'a%sb%d%n'"},
      {"wide field", L"-- %ls", {L"text"}, L"-- text"},
      {"number", L"line %d", {42}, L"line 42"},
      {"negative number", L"%d", {-7}, L"-7"},
      {"zero padded", L"E%03d", {8}, L"E008"},
      {"zero padded wide", L"S%03d", {123}, L"S123"},
      {"wider than padding", L"E%03d", {1234}, L"E1234"},
      {"negative zero padded", L"%03d", {-5}, L"-05"},
      {"text in a number field", L"%d", {L"12"}, L"12"},
      {"number in a text field", L"'%s'", {3}, L"'3'"},
      {"percent sign", L"100%% sure", {}, L"100% sure"},
      {"unknown field copied", L"%x %s", {L"v"}, L"%x v"},
      {"trailing percent", L"end %", {}, L"end %"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(FormatFields(c.format, c.values), c.text) << c.what;
}

// Raises six diagnostics on one Errors object and checks the printed line, the thrown code and the
// running count after each. The syntax, plain and linker errors raise the count and warnings leave
// it, so it ends at 3.
TEST(DiagnosticLines, FourFormsCountAndThrow) {
  Errors errors;
  struct Case {
    const char* what;
    // A function pointer is enough because the lambdas below capture nothing; the Errors object
    // comes in as the argument.
    void (*raise)(Errors&);
    int thrown;  // 0: returns
    std::string line;
  };
  // Messages arrive ready-made, so the "%s" in the fifth row is printed as it stands. There the
  // accented e becomes the single byte E9, while the euro sign, outside Latin-1, becomes "?". The
  // linker row has no file or position to print.
  const std::vector<Case> cases = {
      {"syntax error", [](Errors& e) { e.SyntaxError(13, L"a.c", 3, 7, L"expected ';'"); }, -1,
       "\"a.c\":3:7: syntax error S013 -- expected ';'\n"},
      {"error", [](Errors& e) { e.Error(8, L"dir/b.c", 12, 1, L"name declared twice: 'x'"); }, -2,
       "\"dir/b.c\":12:1: error E008 -- name declared twice: 'x'\n"},
      {"warning", [](Errors& e) { e.Warning(1, L"c.c", 5, 20, L"different indirection levels"); },
       0, "\"c.c\":5:20: warning W001 -- different indirection levels\n"},
      {"linker error", [](Errors& e) { e.LinkError(1, L"external symbol 'f' not defined"); }, -3,
       "linker error L001 -- external symbol 'f' not defined\n"},
      {"Latin-1 bytes", [](Errors& e) { e.Warning(5, L"caf\u00e9.c", 1, 2, L"\u20ac%s"); }, 0,
       "\"caf\xe9.c\":1:2: warning W005 -- ?%s\n"},
      // The name reads back whole from its quotes, and its line stays one line.
      {"name of any bytes", [](Errors& e) { e.Warning(1, L"p\":3:4: d\\\n\r.c", 1, 5, L"x"); }, 0,
       "\"p\\\":3:4: d\\\\\\n\\r.c\":1:5: warning W001 -- x\n"},
  };
  int counted = 0;
  for (const Case& c : cases) {
    CaptureStderr();
    int thrown = 0;
    // The handler must name ErrorException: a catch clause for int would not match an enumeration,
    // though the caught value converts to int afterwards.
    try {
      c.raise(errors);
    } catch (ErrorException e) { thrown = e; }
    EXPECT_EQ(GetCapturedStderr(), c.line) << c.what;
    EXPECT_EQ(thrown, c.thrown) << c.what;
    if (c.thrown) ++counted;
    EXPECT_EQ(errors.count, counted) << c.what;
  }
}

namespace probe {
// The checks sit in static member functions, so the reports have a namespace, a class and a
// routine to name. The two fields carry the source line of a check out to the test.
struct Routines {
  static int plainLine;
  static int tokenLine;
  static void Plain(int start1, int start2) {
    // Must stay directly above the CHECK: __LINE__ + 1 is the number of the next line, which the
    // report prints.
    plainLine = __LINE__ + 1;
    CHECK(start2>=start1);
  }
  // The inner parentheses make one macro argument of the comma expression, whose value is its
  // right side, false.
  static void Always() { CHECK(("op not implemented", false)); }
  static void WithToken() {
    // As in Plain, the CHECK_AT has to stand on the very next line.
    tokenLine = __LINE__ + 1;
    CHECK_AT(1 == 2, L"foo", L"x.c", 4, 9);
  }
};
int Routines::plainLine = 0;
int Routines::tokenLine = 0;
}  // namespace probe

// A failed CHECK writes the condition, its line and the qualified name of the routine to stderr,
// then throws a plain int.
TEST(InternalChecks, PlainReportThrowsTheInteger) {
  probe::Routines::Plain(1, 2);  // holds: nothing happens
  CaptureStderr();
  EXPECT_THROW(probe::Routines::Plain(3, 2), int);
  // plainLine was set by the call just made, before its check failed. {anonymous} is GCC's
  // spelling of an unnamed namespace.
  EXPECT_EQ(GetCapturedStderr(), "\n**CHECK FAILED** (start2>=start1)\nat (" +
                                     std::to_string(probe::Routines::plainLine) +
                                     ") Keelo::{anonymous}::probe::Routines::Plain\n");
  CaptureStderr();
  EXPECT_THROW(probe::Routines::Always(), int);
  std::string report = GetCapturedStderr();
  // Always records no line number, so the test searches for the condition alone, with the space
  // after its comma kept.
  EXPECT_NE(report.find("(\"op not implemented\", false)"), std::string::npos) << report;
}

// CHECK_AT adds a last line with the token's text, file, line and column, and throws an
// ErrorException where CHECK throws an int; the value is -5 in both table and parser checks.
TEST(InternalChecks, ParserReportNamesTheTokenAndThrowsTheEnumeration) {
  CaptureStderr();
  int thrown = 0;
  try {
    probe::Routines::WithToken();
  } catch (ErrorException e) { thrown = e; }
  EXPECT_EQ(thrown, -5);
  EXPECT_EQ(GetCapturedStderr(),
            "\n**CHECK FAILED** (1 == 2)\nat (" + std::to_string(probe::Routines::tokenLine) +
                ") Keelo::{anonymous}::probe::Routines::WithToken\n-- t='foo' at x.c(4,9)\n");
}

// The return type and the parameter list are cut away. Template arguments make this harder: in
// "std::map<int, int> Keelo::Parser::toCode()" the first space lies inside the return type, and a
// constructor has no return type at all.
TEST(InternalChecks, RoutineNameOfSignatures) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"void Keelo::Generator::MoveUp(int, int)", "Keelo::Generator::MoveUp"},
      {"static const wchar_t* Keelo::ErrorManager::ErrMsg(int)", "Keelo::ErrorManager::ErrMsg"},
      {"Keelo::StrongRef<Keelo::Type> Keelo::Parser::Lift(std::map<int, int>)",
       "Keelo::Parser::Lift"},
      {"std::map<int, int> Keelo::Parser::toCode()", "Keelo::Parser::toCode"},
      {"Keelo::Parser::Parser()", "Keelo::Parser::Parser"},
      {"", ""},
  };
  for (const auto& [pretty, name] : cases) EXPECT_EQ(RoutineName(pretty), name) << pretty;
}

}  // namespace
}  // namespace Keelo
