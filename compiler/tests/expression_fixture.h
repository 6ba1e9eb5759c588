// A compilation state for expression tests: globals declared directly in a
// file scope, an expression scanned from a small source file and parsed by
// one production, the emitted code read back as a listing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "compiler/environment.h"
#include "compiler/generator.h"
#include "compiler/parser.h"
#include "compiler/scanner.h"
#include "compiler/tests/case_tables.h"
#include "compiler/vmisa/opcodes.h"
#include "test_support/scratch_folder.h"

namespace Keelo {

// The basic types, for tables of cases.
inline StrongRef<Type> Char() { return MakeChar(true); }
inline StrongRef<Type> UChar() { return MakeChar(false); }
inline StrongRef<Type> Int() { return MakeInt(true); }
inline StrongRef<Type> UInt() { return MakeInt(false); }
inline StrongRef<Type> Long() { return MakeLong(true); }
inline StrongRef<Type> ULong() { return MakeLong(false); }

// The instructions of a code buffer, one "MNEMONIC operand" per instruction,
// separated by "; ". Every byte shows, so equal listings mean equal bytes.
inline std::string Listing(const uint8_t* code, int length) {
  std::string out;
  int at = 0;
  while (at < length) {
    if (!out.empty()) out += "; ";
    unsigned op = code[at];
    if (!vm::IsOpcode(op)) {
      out += "?" + std::to_string(op);
      ++at;
      continue;
    }
    const vm::OpcodeInfo& info = vm::Info(op);
    out += info.mnemonic;
    const uint8_t* p = code + at + 1;
    int size = 1;
    switch (info.operand) {
      case vm::Operand::None: break;
      case vm::Operand::Byte:
        out += " " + std::to_string(p[0]);
        size = 2;
        break;
      case vm::Operand::Word:
      case vm::Operand::Count:
        out += " " + std::to_string(p[0] | p[1] << 8);
        size = 3;
        break;
      case vm::Operand::Displacement:
        out += " " + std::to_string(static_cast<int16_t>(p[0] | p[1] << 8));
        size = 3;
        break;
      case vm::Operand::Long:
        out += " " + std::to_string(static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
                                    static_cast<uint32_t>(p[3]) << 24);
        size = 5;
        break;
      case vm::Operand::CountData:
      case vm::Operand::Table: {
        int n = p[0] | p[1] << 8;
        out += " " + std::to_string(n);
        for (int i = 0; i < n; ++i) out += " " + std::to_string(p[2 + i]);
        size = 3 + n;
        break;
      }
    }
    at += size;
  }
  return out;
}

// An expression that may fold to one constant of a type and value.
struct ConstantCase {
  const char* source;
  int kind;
  uint32_t value;
  const char* code;
};

class ExpressionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    parser_ = std::make_unique<Parser>();
    parser_->InitState(false);
    env().OpenScope(L"$globals");
  }

  void TearDown() override {
    parser_->ReleaseScanner();
    parser_.reset();
  }

  Parser& p() { return *parser_; }
  Environment& env() { return *parser_->environment; }
  Generator& gen() { return *parser_->codeGen; }

  StrongRef<Object> Global(const std::wstring& name, const StrongRef<Type>& type) {
    return env().Declare(name, OK_VARIABLE, SC_PUBLIC, -1, type);
  }

  static StrongRef<Type> Array(const StrongRef<Type>& element, int count) {
    StrongRef<Type> a = MakeArray(element);
    a->size = element->size * count;
    return a;
  }

  static StrongRef<Type> FunctionType(const StrongRef<Type>& ret,
                                      const std::vector<StrongRef<Type>>& params) {
    StrongRef<ParamNode> list;
    if (params.empty()) list = MakeParam(MakeVoid());
    for (auto it = params.rbegin(); it != params.rend(); ++it) list = MakeParamNode(*it, list);
    return MakeFunction(ret, list);
  }

  // A function with a code address, or a library function by index.
  StrongRef<Object> Function(const std::wstring& name, const StrongRef<Type>& type, int address) {
    StrongRef<Object> f = env().Declare(name, OK_FUNCTION, SC_PUBLIC, -1, type);
    if (address >= 0) f->address = address;
    return f;
  }

  // A structure with int members at consecutive offsets.
  static StrongRef<Type> Struct(const std::wstring& tag,
                                const std::vector<std::pair<std::wstring, StrongRef<Type>>>& ms) {
    StrongRef<Type> s = MakeRecord(TK_STRUCT);
    s->name = L"tag$" + tag;
    int offset = 0;
    for (const auto& [name, type] : ms) {
      StrongRef<Object> m = MakeRef<Object>();
      m->name = name;
      m->kind = OK_VARIABLE;
      m->type = type;
      m->address = offset;
      offset += type->size;
      s->members->push_back(m);
    }
    s->size = offset;
    return s;
  }

  // Starts scanning a source text.
  void Source(const std::string& text) {
    parser_->ReleaseScanner();
    if (path_.empty()) {
      path_ = scratch_.File("expression");
      widePath_.assign(path_.begin(), path_.end());
    }
    std::ofstream(path_, std::ios::binary) << text;
    parser_->scanner = new Scanner(widePath_.c_str());
    parser_->BeginParse();
  }

  // Parses the text by one production of the parser.
  StackValue Parse(const std::string& text, bool needValue,
                   void (Parser::*production)(StackValue&, bool, bool&)) {
    Source(text);
    StackValue sval;
    sideEffects_ = false;
    (p().*production)(sval, needValue, sideEffects_);
    return sval;
  }

  // Parses an assignment expression from the text.
  StackValue Compile(const std::string& text, bool needValue = false) {
    return Parse(text, needValue, &Parser::AssignExpr);
  }

  // Parses a unary expression (Factor) from the text.
  StackValue CompileFactor(const std::string& text, bool needValue = true) {
    return Parse(text, needValue, &Parser::Factor);
  }

  std::string Code() { return Listing(gen().code.data(), gen().length); }

  // Compiles the source afresh and compares the listing of its code.
  void ExpectCode(const char* source, const char* code, bool needValue = false) {
    gen().Truncate(0);
    Compile(source, needValue);
    EXPECT_EQ(Code(), code) << source;
  }

  // Compiles the expression with its value wanted and compares the listing;
  // where that is one instruction, the value is the folded constant.
  void ExpectFolded(const ConstantCase& c) {
    gen().Truncate(0);
    StackValue v = Compile(c.source, true);
    EXPECT_EQ(Code(), c.code) << c.source;
    if (std::string(c.code).find(';') != std::string::npos) return;  // not folded
    EXPECT_TRUE(v.IsFilled()) << c.source;
    EXPECT_EQ(v.type->kind, c.kind) << c.source;
    EXPECT_EQ(v.value, c.value) << c.source;
  }

  // Compiles the case's source, which must fail, and looks for its message
  // in what it printed.
  void ExpectFailureMentions(const DiagnosticCase& c) {
    std::string out = Failure(c.source);
    EXPECT_NE(out.find(c.message), std::string::npos) << c.source << "\n" << out;
  }

  // The diagnostics printed while compiling the text, which must fail.
  std::string Failure(const std::string& text) {
    ::testing::internal::CaptureStderr();
    bool failed = false;
    try {
      Compile(text, false);
    } catch (ErrorException) { failed = true; } catch (int) {
      failed = true;
    }
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(failed) << text;
    return out;
  }

  // Parses the text with its value wanted; `printed` gets the warnings.
  StackValue CompileCapturing(const std::string& text, std::string& printed) {
    ::testing::internal::CaptureStderr();
    StackValue v = Compile(text, true);
    printed = ::testing::internal::GetCapturedStderr();
    return v;
  }

  // The diagnostics printed while compiling the text, which must succeed.
  std::string Warnings(const std::string& text, bool needValue = false) {
    ::testing::internal::CaptureStderr();
    Compile(text, needValue);
    return ::testing::internal::GetCapturedStderr();
  }

  pelmora::test::ScratchFolder scratch_;
  std::unique_ptr<Parser> parser_;
  std::string path_;
  std::wstring widePath_;
  bool sideEffects_ = false;
};

}  // namespace Keelo
