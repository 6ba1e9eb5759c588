// A small assembler for tests: builds VM code bytes from mnemonics.
//
//   loop:  LADDR 0 | LOAD | CONST 10 | LT | JMPF done   ; comment
//          JMP loop
//   done:  LEAVE | RET
//
// Instructions stand one a line or are separated by '|'; ';' starts a
// comment. "name:" defines a label at the current address. Operands follow the instruction's
// operand form:
//   byte, word, long      a number (decimal, 0x hex, negative) or a label
//   count                 a number
//   count+data            data items (numbers as bytes, "text" as its bytes
//                         with \n \r \t \0 \\ \" escapes); the count is theirs
//   displacement          a label (the jump's target) or a number (the raw
//                         displacement)
//   table                 entries key:label or key:number (number = the raw
//                         displacement from the table end)
// Directives: "DB" data items as raw bytes; "DW" words; "ORG n" pads with 0xFF
// up to address n.
// Errors throw std::runtime_error naming the line.
#pragma once

#include <cctype>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/vmisa/opcodes.h"

namespace drovin::test {

class Assembler {
 public:
  static std::vector<uint8_t> Assemble(std::string_view text) {
    Assembler first(text, nullptr);
    Assembler second(text, &first.labels_);
    return second.code_;
  }

 private:
  Assembler(std::string_view text, const std::map<std::string, int>* known) : known_(known) {
    int lineNo = 0;
    while (!text.empty()) {
      const size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      ++lineNo;
      line_ = lineNo;
      AssembleLine(line);
    }
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("assembler line " + std::to_string(line_) + ": " + what);
  }

  static std::vector<std::string> Tokens(std::string_view s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
      if (std::isspace(static_cast<unsigned char>(s[i]))) {
        ++i;
        continue;
      }
      std::string tok;
      if (s[i] == '"') {
        tok += s[i++];
        while (i < s.size() && s[i] != '"') {
          if (s[i] == '\\' && i + 1 < s.size()) tok += s[i++];
          tok += s[i++];
        }
        tok += '"';
        ++i;
      } else {
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) tok += s[i++];
      }
      out.push_back(tok);
    }
    return out;
  }

  void AssembleLine(std::string_view line) {
    // Strip the comment, outside of quotes.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && quoted) {
        ++i;
        continue;
      }
      if (line[i] == '"') quoted = !quoted;
      if (line[i] == ';' && !quoted) {
        line = line.substr(0, i);
        break;
      }
    }
    // Split at '|', outside of quotes.
    quoted = false;
    size_t start = 0;
    for (size_t i = 0; i <= line.size(); ++i) {
      if (i < line.size() && line[i] == '\\' && quoted) {
        ++i;
        continue;
      }
      if (i < line.size() && line[i] == '"') quoted = !quoted;
      if (i == line.size() || (line[i] == '|' && !quoted)) {
        AssembleStatement(Tokens(line.substr(start, i - start)));
        start = i + 1;
      }
    }
  }

  void AssembleStatement(std::vector<std::string> tokens) {
    while (!tokens.empty() && tokens.front().size() > 1 && tokens.front().back() == ':' &&
           tokens.front().front() != '"') {
      const std::string name = tokens.front().substr(0, tokens.front().size() - 1);
      if (!known_ && labels_.count(name)) Fail("label defined twice: " + name);
      labels_[name] = Here();
      tokens.erase(tokens.begin());
    }
    if (tokens.empty()) return;
    std::string mnemonic = tokens.front();
    for (char& c : mnemonic) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::vector<std::string> args(tokens.begin() + 1, tokens.end());
    if (mnemonic == "DB") {
      for (uint8_t b : Data(args)) code_.push_back(b);
      return;
    }
    if (mnemonic == "DW") {
      for (const auto& a : args) Emit16(static_cast<uint16_t>(Value(a)));
      return;
    }
    if (mnemonic == "ORG") {
      const long to = Value(One(args));
      if (to < Here()) Fail("ORG goes backwards");
      code_.resize(static_cast<size_t>(to), 0xFF);
      return;
    }
    const int op = OpcodeOf(mnemonic);
    const int at = Here();
    code_.push_back(static_cast<uint8_t>(op));
    switch (vm::Info(static_cast<unsigned>(op)).operand) {
      case vm::Operand::None:
        if (!args.empty()) Fail(mnemonic + " takes no operand");
        break;
      case vm::Operand::Byte: code_.push_back(static_cast<uint8_t>(Value(One(args)))); break;
      case vm::Operand::Word:
      case vm::Operand::Count: Emit16(static_cast<uint16_t>(Value(One(args)))); break;
      case vm::Operand::Long: Emit32(static_cast<uint32_t>(Value(One(args)))); break;
      case vm::Operand::CountData: {
        const std::vector<uint8_t> data = Data(args);
        Emit16(static_cast<uint16_t>(data.size()));
        code_.insert(code_.end(), data.begin(), data.end());
        break;
      }
      case vm::Operand::Displacement:
        Emit16(static_cast<uint16_t>(Displacement(One(args), at + 3)));
        break;
      case vm::Operand::Table: {
        const int tableEnd = at + 3 + 4 * static_cast<int>(args.size());
        Emit16(static_cast<uint16_t>(4 * args.size()));
        for (const std::string& entry : args) {
          const size_t colon = entry.find(':');
          if (colon == std::string::npos) Fail("table entry needs key:target: " + entry);
          Emit16(static_cast<uint16_t>(Value(entry.substr(0, colon))));
          Emit16(static_cast<uint16_t>(Displacement(entry.substr(colon + 1), tableEnd)));
        }
        break;
      }
    }
  }

  int Here() const { return static_cast<int>(code_.size()); }
  void Emit16(uint16_t v) {
    code_.push_back(static_cast<uint8_t>(v));
    code_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Emit32(uint32_t v) {
    Emit16(static_cast<uint16_t>(v));
    Emit16(static_cast<uint16_t>(v >> 16));
  }

  const std::string& One(const std::vector<std::string>& args) const {
    if (args.size() != 1) Fail("expected one operand");
    return args.front();
  }

  int OpcodeOf(const std::string& mnemonic) const {
    for (unsigned op = 0; op < vm::kOpcodeCount; ++op)
      if (mnemonic == vm::Info(op).mnemonic) return static_cast<int>(op);
    Fail("unknown mnemonic " + mnemonic);
  }

  bool IsNumber(const std::string& s) const {
    return !s.empty() &&
           (std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-' || s[0] == '+');
  }

  // A number, or the address of a label.
  long Value(const std::string& s) const {
    if (IsNumber(s)) {
      size_t used = 0;
      const long v = std::stol(s, &used, 0);
      if (used != s.size()) Fail("bad number " + s);
      return v;
    }
    return LabelAddress(s);
  }

  long LabelAddress(const std::string& name) const {
    if (!known_) return 0;  // first pass: addresses are not known yet
    const auto it = known_->find(name);
    if (it == known_->end()) Fail("unknown label " + name);
    return it->second;
  }

  // A raw displacement, or the distance from `from` to a label.
  long Displacement(const std::string& s, int from) const {
    return IsNumber(s) ? Value(s) : LabelAddress(s) - from;
  }

  std::vector<uint8_t> Data(const std::vector<std::string>& args) const {
    std::vector<uint8_t> out;
    for (const std::string& a : args) {
      if (a.size() >= 2 && a.front() == '"') {
        for (size_t i = 1; i + 1 < a.size(); ++i) {
          char c = a[i];
          if (c == '\\' && i + 2 < a.size()) {
            const char e = a[++i];
            c = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e == '0' ? '\0' : e;
          }
          out.push_back(static_cast<uint8_t>(c));
        }
      } else {
        out.push_back(static_cast<uint8_t>(Value(a)));
      }
    }
    return out;
  }

  const std::map<std::string, int>* known_;
  std::map<std::string, int> labels_;
  std::vector<uint8_t> code_;
  int line_ = 0;
};

inline std::vector<uint8_t> Assemble(std::string_view text) { return Assembler::Assemble(text); }

}  // namespace drovin::test
