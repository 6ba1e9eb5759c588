/*
 * Rewrites the line markers in cpp's text in two separate ways. ConvertCppOutput goes line by line
 * through ConvertLine to make the compiler's form and collect the files read, while
 * RenameMarkedFiles keeps cpp's form and only exchanges names or cuts out whole headers. Both
 * recognise a marker with ParseLineMarker and compare names decoded, so two spellings of one name
 * match. The parts of a LineMarker are views into the line that was parsed, so that text must
 * outlive them.
 */
#include "preprocessor/line_markers.h"

#include <algorithm>
#include <string_view>

namespace embrith {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t SkipBlanks(std::string_view line, size_t p) {
  while (p < line.size() && IsBlank(line[p])) ++p;
  return p;
}

// The end of the quoted string that starts at `open` (one past its closing
// quote), or npos when the quote is not closed.
size_t QuotedEnd(std::string_view line, size_t open) {
  for (size_t p = open + 1; p < line.size(); ++p) {
    // Skipping the byte after a backslash keeps \" from closing the string. A backslash at the
    // line's end moves p past the size, and the result is npos.
    if (line[p] == '\\')
      ++p;
    else if (line[p] == '"')
      return p + 1;
  }
  return std::string_view::npos;
}

bool IsDirective(std::string_view line, size_t p, std::string_view word) {
  if (line.substr(p, word.size()) != word) return false;
  return p + word.size() == line.size() || IsBlank(line[p + word.size()]);
}

// Whether the marker's flags (what follows its name) begin with 1: cpp
// enters a file there.
bool EntersFile(const LineMarker& marker) {
  const size_t flag = SkipBlanks(marker.rest, 0);
  return marker.rest.substr(flag, 1) == "1" &&
         (flag + 1 == marker.rest.size() || IsBlank(marker.rest[flag + 1]));
}

void AddFile(ConvertedText& out, const std::string& name) {
  if (std::find(out.files.begin(), out.files.end(), name) == out.files.end())
    out.files.push_back(name);
}

// One line of cpp's output in the compiler's form. The files read are the
// main file (named by cpp's first marker) and each file a marker enters; a
// #line name, or cpp's own <built-in> and <command-line>, enters no file.
void ConvertLine(std::string_view line, ConvertedText& out, bool first) {
  LineMarker marker;
  if (ParseLineMarker(line, marker)) {
    const std::string name = DecodeQuotedName(std::string(marker.quoted));
    out.text.append("#line ").append(marker.number).append(" ").append(QuotedName(name));
    // The main file's marker, such as # 0 "main.c", carries no flag, so the first line counts
    // without one.
    if (first || EntersFile(marker)) AddFile(out, name);
    return;
  }
  size_t p = SkipBlanks(line, 0);
  if (p >= line.size() || line[p] != '#') {
    out.text.append(line);
    return;
  }
  p = SkipBlanks(line, p + 1);
  if (IsDirective(line, p, "pragma") || IsDirective(line, p, "ident"))
    return;  // kept as an empty line
  out.text.append(line);
}

}  // namespace

bool ParseLineMarker(std::string_view line, LineMarker& marker) {
  if (line.empty() || line[0] != '#') return false;
  size_t p = SkipBlanks(line, 1);
  if (p >= line.size() || !IsDigit(line[p])) return false;
  size_t numberEnd = p;
  while (numberEnd < line.size() && IsDigit(line[numberEnd])) ++numberEnd;
  size_t open = SkipBlanks(line, numberEnd);
  if (open >= line.size() || line[open] != '"') return false;
  size_t close = QuotedEnd(line, open);
  if (close == std::string_view::npos) return false;
  // For # 12 "a.h" 1 3 the parts are 12, "a.h" with its quotes, and " 1 3" with its leading blank.
  marker = {line.substr(p, numberEnd - p), line.substr(open, close - open), line.substr(close)};
  return true;
}

std::optional<std::string> RenameMarkedFiles(std::string_view cppText,
                                             const std::vector<MarkedFile>& files,
                                             const std::vector<std::string>& skipped) {
  std::string out;
  out.reserve(cppText.size());
  bool skipping = false;
  while (!cppText.empty()) {
    size_t eol = cppText.find('\n');
    std::string_view line = cppText.substr(0, eol);
    // A last line without a line feed gets an empty end, so the result has none there either.
    const std::string_view end = eol == std::string_view::npos ? "" : "\n";
    cppText.remove_prefix(line.size() + end.size());
    LineMarker marker;
    if (!ParseLineMarker(line, marker)) {
      if (!skipping) out.append(line).append(end);
      continue;
    }
    const std::string name = DecodeQuotedName(std::string(marker.quoted));
    // Tested before the skipping state, so a second skipped header, or another marker of the same
    // one, keeps the skipping on.
    if (std::find(skipped.begin(), skipped.end(), name) != skipped.end()) {
      skipping = true;
    } else if (skipping) {
      // The marker back to <command-line> ends the skipping but is itself dropped. Markers of
      // other files inside the skipped part are not looked up, so they cannot cause a nullopt.
      skipping = name != "<command-line>";
    } else if (IsCppOwnName(name)) {
      out.append(line).append(end);
    } else {
      auto file = std::find_if(files.begin(), files.end(),
                               [&name](const MarkedFile& f) { return f.name == name; });
      if (file == files.end()) return std::nullopt;
      // This subtraction is valid only because marker.quoted points into line; it gives the length
      // of the prefix, such as "# 1 ", to copy unchanged.
      const size_t quoted = static_cast<size_t>(marker.quoted.data() - line.data());
      out.append(line.substr(0, quoted));
      // An unchanged name keeps cpp's own spelling, since decoding and quoting again could alter
      // its bytes.
      out.append(file->as == name ? std::string(marker.quoted) : QuotedName(file->as));
      out.append(marker.rest).append(end);
    }
  }
  return out;
}

bool IsCppOwnName(std::string_view name) {
  return name == "<built-in>" || name == "<command-line>";
}

std::string QuotedName(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '\n' || c == '\r') {
      quoted += c == '\n' ? "\\n" : "\\r";
      continue;
    }
    if (c == '\\' || c == '"') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

std::string DecodeQuotedName(const std::string& quoted) {
  std::string name;
  // end is the index of the closing quote. An empty string or a lone quote gives an empty name.
  size_t end = quoted.size() >= 2 ? quoted.size() - 1 : quoted.size();
  for (size_t p = 1; p < end; ++p) {
    char c = quoted[p];
    if (c != '\\' || p + 1 >= end) {
      name.push_back(c);
      continue;
    }
    c = quoted[++p];
    if (c >= '0' && c <= '7') {
      int value = 0;
      // At most three octal digits belong to one escape: \0121 gives 1 * 8 + 2 = 10, a line feed,
      // and then a plain 1.
      for (int digits = 0; digits < 3 && p < end && quoted[p] >= '0' && quoted[p] <= '7';
           ++digits, ++p)
        value = value * 8 + (quoted[p] - '0');
      // The digit loop stops one past the last digit, and the outer loop's ++p would otherwise
      // skip a character.
      --p;
      name.push_back(static_cast<char>(value & 0xFF));
    } else {
      name.push_back(c == 'n' ? '\n' : c == 'r' ? '\r' : c);  // a line end as \n or \r
    }
  }
  return name;
}

ConvertedText ConvertCppOutput(const std::string& cppText) {
  ConvertedText out;
  out.text.reserve(cppText.size());
  std::string_view rest = cppText;
  for (bool first = true; !rest.empty(); first = false) {
    size_t eol = rest.find('\n');
    ConvertLine(rest.substr(0, eol), out, first);
    // Leaves before the line feed is added, so an unfinished last line stays unfinished.
    if (eol == std::string_view::npos) break;
    out.text.push_back('\n');
    rest.remove_prefix(eol + 1);
  }
  return out;
}

}  // namespace embrith
