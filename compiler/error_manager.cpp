/*
 * Turns numbered errors, warnings and failed checks into lines of text on stderr. A line builder
 * hands its fields to FormatFields, which substitutes them one by one, and WriteDiagnostic sends
 * out the finished text. The Errors methods write first, then count, then throw, except that a
 * warning is only written. The check functions follow the same write-then-throw order but leave
 * the error count alone.
 */
#include "compiler/error_manager.h"

#include <cstdio>

#include "compiler/wide_string.h"
#include "platform/text.h"

namespace Keelo {

std::wstring MessageValue::Text() const { return isNumber_ ? IntToWString(number_) : text_; }

// ---- field substitution ----

// Reads one field after its '%': flags and width, an optional 'l', then 's'
// or 'd'. Returns the length of the field, or 0 when the text is no field.
static size_t ParseField(std::wstring_view format, size_t at, bool& zeroPad, int& width,
                         wchar_t& conversion) {
  // On a 0 return the caller must ignore zeroPad and width, which may already be changed, and
  // conversion, which is not set. For "%03d" the results are zeroPad true, width 3, conversion 'd'
  // and length 4.
  size_t i = at + 1;
  zeroPad = false;
  width = 0;
  if (i < format.size() && format[i] == L'0') {
    zeroPad = true;
    ++i;
  }
  // The bound keeps the width from overflowing: it can reach 9999 at most, and a further digit
  // then makes the text no field.
  while (i < format.size() && format[i] >= L'0' && format[i] <= L'9' && width < 1000)
    width = width * 10 + (format[i++] - L'0');
  if (i < format.size() && format[i] == L'l') ++i;
  if (i >= format.size() || (format[i] != L's' && format[i] != L'd')) return 0;
  conversion = format[i];
  return i + 1 - at;
}

// Pads on the left and never cuts: text already as long as the width comes back unchanged.
static std::wstring Padded(std::wstring text, bool zeroPad, int width) {
  if (static_cast<int>(text.size()) >= width) return text;
  size_t fill = width - text.size();
  // Zeros go between the sign and the digits, so "-5" at width 4 becomes "-005", not "00-5".
  if (zeroPad && !text.empty() && text[0] == L'-')
    return L"-" + std::wstring(fill, L'0') + text.substr(1);
  return std::wstring(fill, zeroPad ? L'0' : L' ') + text;
}

// Values are used in order and inserted as they are, so a '%' inside a value is not read as a
// field. The conversion letter does not select the value's form; a number given to 's' still
// prints in decimal.
std::wstring FormatFields(std::wstring_view format, const MessageArgs& values) {
  std::wstring out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    wchar_t c = format[i];
    if (c != L'%') {
      out += c;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == L'%') {
      out += L'%';
      ++i;
      continue;
    }
    bool zeroPad;
    int width;
    wchar_t conversion;
    size_t length = ParseField(format, i, zeroPad, width, conversion);
    // The '%' stands for itself here, and the characters after it are then copied as ordinary
    // text.
    if (length == 0) {
      out += c;
      continue;
    }
    // A field without a value left prints nothing, not even its padding; surplus values are
    // ignored.
    if (next < values.size()) {
      out += Padded(values[next].Text(), zeroPad && conversion == L'd', width);
    }
    ++next;
    // Stops on the field's last character, since the loop's own increment steps past it.
    i += length - 1;
  }
  return out;
}

void WriteDiagnostic(std::wstring_view text) {
  std::string bytes = pelmora::NarrowAnsi(text);
  // Writing by length keeps '%' and null characters in the text from having any effect.
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  // Callers throw right after this, so the text must be out before control leaves them.
  std::fflush(stderr);
}

// ---- line forms ----

// The file name as it stands between the double quotes of a line: every
// backslash and double quote after a backslash, a line feed as \n and a
// carriage return as \r, so that the line reads back as that name, whatever
// it holds, and stays one line.
static std::wstring QuotedFileName(std::wstring_view file) {
  std::wstring quoted;
  for (wchar_t c : file) {
    if (c == L'\n' || c == L'\r') {
      quoted += c == L'\n' ? L"\\n" : L"\\r";
      continue;
    }
    if (c == L'\\' || c == L'"') quoted += L'\\';
    quoted += c;
  }
  return quoted;
}

static std::wstring PositionedLine(const wchar_t* format, int number, std::wstring_view file,
                                   int line, int column, std::wstring_view text) {
  // The values follow the order of the fields in the format, not that of the parameters: the
  // number comes fourth. Only the file name is escaped; the message text goes in unchanged.
  return FormatFields(format, {QuotedFileName(file), line, column, number, std::wstring(text)});
}

std::wstring SyntaxErrorLine(int number, std::wstring_view file, int line, int column,
                             std::wstring_view text) {
  return PositionedLine(L"\"%ls\":%d:%d: syntax error S%03d -- %ls\n", number, file, line, column,
                        text);
}

std::wstring ErrorLine(int number, std::wstring_view file, int line, int column,
                       std::wstring_view text) {
  return PositionedLine(L"\"%ls\":%d:%d: error E%03d -- %ls\n", number, file, line, column, text);
}

std::wstring WarningLine(int number, std::wstring_view file, int line, int column,
                         std::wstring_view text) {
  return PositionedLine(L"\"%ls\":%d:%d: warning W%03d -- %ls\n", number, file, line, column, text);
}

std::wstring LinkErrorLine(int number, std::wstring_view text) {
  return FormatFields(L"linker error L%03d -- %ls\n", {number, std::wstring(text)});
}

// ---- the counting record ----

void Errors::SyntaxError(int number, std::wstring_view file, int line, int column,
                         std::wstring_view text) {
  WriteDiagnostic(SyntaxErrorLine(number, file, line, column, text));
  // Counted before the throw, as nothing after it runs.
  ++count;
  throw SyntaxErrorThrown;
}

void Errors::Error(int number, std::wstring_view file, int line, int column,
                   std::wstring_view text) {
  WriteDiagnostic(ErrorLine(number, file, line, column, text));
  ++count;
  throw ErrorThrown;
}

void Errors::Warning(int number, std::wstring_view file, int line, int column,
                     std::wstring_view text) {
  WriteDiagnostic(WarningLine(number, file, line, column, text));
}

void Errors::LinkError(int number, std::wstring_view text) {
  WriteDiagnostic(LinkErrorLine(number, text));
  ++count;
  throw LinkErrorThrown;
}

// ---- internal checks ----

std::string RoutineName(const char* prettyFunction) {
  // For "void A::F(int)" the space moves start to 5 and the '(' sets end to 9, which gives "A::F".
  // Spaces and parentheses inside template arguments are skipped through depth. A null pointer
  // gives an empty name.
  std::string_view s = prettyFunction ? prettyFunction : "";
  // The parameter list starts at the first '(' outside template arguments.
  size_t end = s.size();
  size_t start = 0;
  int depth = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '<')
      ++depth;
    else if (c == '>' && depth > 0)
      --depth;
    else if (depth == 0 && c == ' ')
      start = i + 1;  // after the return type
    else if (depth == 0 && c == '(') {
      end = i;
      break;
    }
  }
  if (start > end) start = 0;
  return std::string(s.substr(start, end - start));
}

static std::wstring CheckReport(const char* condition, int line, const char* prettyFunction) {
  return FormatFields(L"\n**CHECK FAILED** (%s)\nat (%d) %s\n",
                      {ToWString(condition), line, ToWString(RoutineName(prettyFunction))});
}

void CheckFailed(const char* condition, int line, const char* prettyFunction) {
  WriteDiagnostic(CheckReport(condition, line, prettyFunction));
  throw kCheckFailedCode;
}

void CheckFailedAt(const char* condition, int line, const char* prettyFunction,
                   std::wstring_view tokenText, std::wstring_view file, int tokenLine,
                   int tokenColumn) {
  // Both parts are joined first, so the report and its token position go out in a single write.
  WriteDiagnostic(
      CheckReport(condition, line, prettyFunction) +
      FormatFields(L"-- t='%ls' at %ls(%d,%d)\n",
                   {std::wstring(tokenText), std::wstring(file), tokenLine, tokenColumn}));
  throw CheckFailedThrown;
}

}  // namespace Keelo
