// Diagnostics of the compiler: the numbered message tables, the four line
// forms printed on standard error, the error count, the exception that stops
// a compilation, and the report of a failed internal check.
//
// Message texts are formats whose fields are filled by our own substitution
// (FormatFields), never by handing a table text to printf. Lines are built as
// wide text and written to standard error as 8-bit bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Keelo {

// Thrown after a counted diagnostic or a failed check in a parser routine.
enum ErrorException : int {
  SyntaxErrorThrown = -1,
  ErrorThrown = -2,
  LinkErrorThrown = -3,
  CheckFailedThrown = -5,
};

// The plain integer thrown by a failed check outside the parser routines.
constexpr int kCheckFailedCode = -5;

// One value for a message field: a text or a number.
class MessageValue {
 public:
  MessageValue(std::wstring_view text) : text_(text) {}
  MessageValue(const std::wstring& text) : text_(text) {}
  MessageValue(const wchar_t* text) : text_(text ? text : L"") {}
  template <class N, std::enable_if_t<std::is_integral_v<N>, int> = 0>
  MessageValue(N number) : isNumber_(true), number_(static_cast<int64_t>(number)) {}

  bool IsNumber() const { return isNumber_; }
  int64_t Number() const { return number_; }
  // The value as text: a number in decimal.
  std::wstring Text() const;

 private:
  std::wstring text_;
  bool isNumber_ = false;
  int64_t number_ = 0;
};

using MessageArgs = std::vector<MessageValue>;

// Fills the fields of a format with the values in order. Fields: %s, %ls,
// %d, %Nd and %0Nd (N a width); %% is a percent sign. A field without a value
// is left empty; values beyond the fields are ignored; any other % text is
// copied as it stands.
std::wstring FormatFields(std::wstring_view format, const MessageArgs& values = {});

// Writes wide text to standard error as Latin-1 bytes.
void WriteDiagnostic(std::wstring_view text);

// The message tables. A number outside a table fails the table's internal
// check (the report is printed and the integer -5 thrown).
struct ErrorManager {
  static const wchar_t* ErrMsg(int number);   // E001 to E065
  static const wchar_t* WarnMsg(int number);  // W001 to W008
  static const wchar_t* LinkMsg(int number);  // L001 to L003

  static constexpr int kErrorCount = 65;
  static constexpr int kWarningCount = 8;
  static constexpr int kLinkCount = 3;
};

// The last terminal token kind: syntax error indexes up to it name a token.
constexpr int kLastTerminal = 84;
constexpr int kSyntaxErrorEntries = 123;  // indexes 0 to 122

// Raw syntax error text n: a token name + " expected" (0-84), "invalid " +
// a production name (85-122), else "unexpected syntax error".
std::wstring SyntaxErrorTable(int n);

// Token and production names as the user reads them.
using DisplayNameMap = std::map<std::wstring, std::wstring>;
void FillDisplayNames(DisplayNameMap& names);
// The display name of a name, or the name itself when the map has none.
std::wstring LookupDisplayName(const DisplayNameMap& names, const std::wstring& name);
// Rewrites a raw syntax error text so that it names tokens and productions
// by their display names.
std::wstring SyntaxErrorText(const DisplayNameMap& names, const std::wstring& text, int n);

// The counting record of a compilation. Each counted diagnostic is printed,
// counted and thrown; warnings are printed only.
struct Errors {
  int count = 0;

  [[noreturn]] void SyntaxError(int number, std::wstring_view file, int line, int column,
                                std::wstring_view text);
  [[noreturn]] void Error(int number, std::wstring_view file, int line, int column,
                          std::wstring_view text);
  void Warning(int number, std::wstring_view file, int line, int column, std::wstring_view text);
  [[noreturn]] void LinkError(int number, std::wstring_view text);
};

// The four line forms, without printing. A position's file name stands in
// double quotes with a backslash before each backslash and double quote of
// it, and its line feeds and carriage returns written \n and \r.
std::wstring SyntaxErrorLine(int number, std::wstring_view file, int line, int column,
                             std::wstring_view text);
std::wstring ErrorLine(int number, std::wstring_view file, int line, int column,
                       std::wstring_view text);
std::wstring WarningLine(int number, std::wstring_view file, int line, int column,
                         std::wstring_view text);
std::wstring LinkErrorLine(int number, std::wstring_view text);

// The qualified routine name ("Keelo::Generator::MoveUp") of a compiler's
// pretty function signature.
std::string RoutineName(const char* prettyFunction);

// Failed internal checks. The plain form prints
// "\n**CHECK FAILED** (%s)\nat (%d) %s\n" and throws the integer -5; the
// parser form adds "-- t='%ls' at %ls(%d,%d)\n" with the last consumed token
// and throws ErrorException -5.
[[noreturn]] void CheckFailed(const char* condition, int line, const char* prettyFunction);
[[noreturn]] void CheckFailedAt(const char* condition, int line, const char* prettyFunction,
                                std::wstring_view tokenText, std::wstring_view file, int tokenLine,
                                int tokenColumn);

}  // namespace Keelo

// CHECK(cond): the plain internal check. A check that always fails is written
// with a parenthesised message, CHECK(("op not implemented", false)).
#define CHECK(...)                                                                        \
  do {                                                                                    \
    _Pragma("GCC diagnostic push")                                                        \
        _Pragma("GCC diagnostic ignored \"-Wunused-value\"") if (!(__VA_ARGS__))::Keelo:: \
            CheckFailed(#__VA_ARGS__, __LINE__, __PRETTY_FUNCTION__);                     \
    _Pragma("GCC diagnostic pop")                                                         \
  } while (0)

// CHECK_AT(cond, tokenText, file, line, column): the parser routines' check,
// reporting the last consumed token.
#define CHECK_AT(cond, tokenText, file, tokenLine, tokenColumn)                                  \
  do {                                                                                           \
    _Pragma("GCC diagnostic push")                                                               \
        _Pragma("GCC diagnostic ignored \"-Wunused-value\"") if (!(cond))::Keelo::CheckFailedAt( \
            #cond, __LINE__, __PRETTY_FUNCTION__, (tokenText), (file), (tokenLine),              \
            (tokenColumn));                                                                      \
    _Pragma("GCC diagnostic pop")                                                                \
  } while (0)
