// The token listing of tokdump, shared with the scanner's tests.
//
// Each token prints as "LINE:COL KIND TEXT"; a line "@ NAME" comes first and
// again whenever the tokens' file changes. In TEXT a backslash is written
// "\\", line feed, carriage return and tab as "\n", "\r", "\t", and any other
// character outside printable ASCII as "\uXXXX".
#pragma once

#include <cstdio>
#include <string>

#include "compiler/scanner.h"
#include "compiler/token.h"
#include "platform/text.h"

namespace tokdump {

inline std::string Escaped(const wchar_t* text) {
  std::string out;
  for (const wchar_t* p = text; p && *p; ++p) {
    unsigned long c = static_cast<unsigned long>(*p);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          out.push_back(static_cast<char>(c));
        } else {
          char buf[24];
          std::snprintf(buf, sizeof buf, "\\u%04lX", c);
          out += buf;
        }
    }
  }
  return out;
}

class Listing {
 public:
  void Add(const Keelo::Token* tk) {
    if (!file_ || !Keelo::WideEqual(file_, tk->file)) {
      file_ = tk->file;
      text_ += "@ " + pelmora::NarrowAnsi(file_ ? file_ : L"") + "\n";
    }
    text_ += std::to_string(tk->line) + ":" + std::to_string(tk->col) + " " +
             std::to_string(tk->kind) + " " + Escaped(tk->text) + "\n";
  }
  const std::string& Text() const { return text_; }

 private:
  const wchar_t* file_ = nullptr;
  std::string text_;
};

// Every token the scanner delivers for the file, line markers included.
inline std::string ScanAll(const std::wstring& name) {
  Keelo::Scanner scanner(name.c_str());
  Listing listing;
  for (;;) {
    Keelo::Token* tk = scanner.Scan();
    listing.Add(tk);
    if (tk->kind == Keelo::tkEOF) return listing.Text();
  }
}

}  // namespace tokdump
