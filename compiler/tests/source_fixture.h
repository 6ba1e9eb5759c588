// A compilation state for tests that compile small programs: each source text
// is written to a file of a private folder and compiled as one translation
// unit; the diagnostics printed are captured, and the Generators, the
// Environment and the published objects can be inspected afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "compiler/parser.h"
#include "compiler/scanner.h"
#include "compiler/tests/case_tables.h"
#include "compiler/wide_string.h"
#include "test_support/current_folder.h"
#include "test_support/scratch_folder.h"

namespace Keelo {

class SourceTest : public ::testing::Test {
 protected:
  std::unique_ptr<pelmora::test::ScratchFolder> scratch;
  std::unique_ptr<Parser> parser;
  std::string folder;
  std::string lastPath;     // the file compiled last
  std::string diagnostics;  // what compiling it printed on standard error
  int files = 0;

  void SetUp() override {
    scratch = std::make_unique<pelmora::test::ScratchFolder>();
    folder = scratch->Path();
    ASSERT_FALSE(folder.empty());
    parser = std::make_unique<Parser>();
    parser->InitState(false);
  }

  void TearDown() override {
    parser.reset();
    scratch.reset();
  }

  // Starts a new compilation state in link mode; its debug-line file goes
  // into the private folder.
  void StartLinkMode() {
    pelmora::test::CurrentFolder here(folder);
    parser = std::make_unique<Parser>();
    parser->InitState(true);
  }

  // Merges and links what was compiled; true when the link succeeded.
  bool Link() {
    std::vector<WeakRef<Object>> farSymbols;
    bool ok = true;
    ::testing::internal::CaptureStderr();
    try {
      parser->BuildMerge(farSymbols);
      parser->BuildLink();
    } catch (...) { ok = false; }
    diagnostics = ::testing::internal::GetCapturedStderr();
    return ok;
  }

  std::string PathOf(int n) const { return folder + "/f" + std::to_string(n) + ".c"; }

  // Compiles one more source file; true when no error stopped it.
  bool Compile(const std::string& source) {
    lastPath = PathOf(++files);
    std::FILE* f = std::fopen(lastPath.c_str(), "wb");
    std::fwrite(source.data(), 1, source.size(), f);
    std::fclose(f);
    Parser& p = *parser;
    bool ok = true;
    ::testing::internal::CaptureStderr();
    try {
      p.scanner = new Scanner(p.InternFileName(ToWString(lastPath)));
      p.Parse();
      p.ReleaseScanner();
    } catch (...) {
      ok = false;
      p.ReleaseScanner();
      for (Generator* gen : {p.codeGen.get(), p.initGen.get()})
        if (gen->insertBase >= 0) gen->EndInsertion();
      p.environment->AbandonFile();
    }
    diagnostics = ::testing::internal::GetCapturedStderr();
    return ok;
  }

  // Compiles the source in a fresh compilation state: it must compile
  // without a diagnostic.
  void CompileCleanlyAfresh(const std::string& source) {
    parser = std::make_unique<Parser>();
    parser->InitState(false);
    ASSERT_TRUE(Compile(source)) << diagnostics;
    EXPECT_EQ(diagnostics, "");
  }

  // Compiles the case's source, which must fail with its message.
  void ExpectDiagnostic(const DiagnosticCase& c) {
    SCOPED_TRACE(c.source);
    EXPECT_FALSE(Compile(c.source));
    EXPECT_NE(diagnostics.find(std::string(": ") + c.message + "\n"), std::string::npos)
        << diagnostics;
  }

  // The diagnostic line that a message at line:column of the last file prints.
  std::string Line(int line, int column, const std::string& kindAndText) const {
    return "\"" + lastPath + "\":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
           kindAndText + "\n";
  }

  static std::vector<uint8_t> BytesOf(const Generator& gen, int from = 0) {
    return std::vector<uint8_t>(gen.code.begin() + from, gen.code.begin() + gen.length);
  }
  std::vector<uint8_t> InitCode() const { return BytesOf(*parser->initGen); }
  std::vector<uint8_t> Code(int from = 0) const { return BytesOf(*parser->codeGen, from); }

  // An object published to "$public", or null.
  ObjectRef Public(const std::wstring& name) const {
    ObjectRef o = parser->environment->FindInScope(parser->environment->publicScope, name);
    return parser->environment->IsUndef(o) ? ObjectRef() : o;
  }

  // The offset of a member of a structure or union type, -1 when absent.
  static int MemberOffset(const TypeRef& type, const std::wstring& name) {
    for (const ObjectRef& m : *type->members)
      if (m->name == name) return m->address;
    return -1;
  }
};

}  // namespace Keelo
