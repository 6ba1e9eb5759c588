// A fixture for tests that drive the exported compile and merge functions:
// a private working folder (the debug-line file goes to the current folder),
// source files written into it, and the state ended after every test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "compiler/exports.h"
#include "test_support/current_folder.h"
#include "test_support/scratch_folder.h"

namespace Keelo::testing_support {

class CompileSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    here_ = std::make_unique<pelmora::test::CurrentFolder>(folder_.Path());
  }

  void TearDown() override {
    Compile_Exit();
    here_.reset();
  }

  static void Write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  static bool Exists(const std::string& name) { return std::filesystem::exists(name); }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static std::vector<uint8_t> ReadBytes(const std::string& name) {
    std::string s = Read(name);
    return std::vector<uint8_t>(s.begin(), s.end());
  }

  // The build the driver runs: every file, the merge with far symbols placed
  // from `addresses` (name, address), the link into "out.kobj". Returns the
  // link's result, or the failing step's result.
  struct Build {
    int compile = 0;
    int merge = 0;
    int link = 0;
    std::vector<std::string> farSymbols;
    std::string diagnostics;
  };
  static Build BuildProgram(const std::vector<std::string>& files,
                            const std::vector<std::pair<std::string, int>>& addresses = {}) {
    Build b;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Compile_Init(1), 0);
    for (const std::string& f : files) {
      b.compile = Compile_File(f.c_str());
      if (b.compile < 0) break;
    }
    if (b.compile >= 0) {
      b.merge = Merge_Start();
      char name[128];
      while (Merge_GetNextSymbol(name, sizeof name)) b.farSymbols.push_back(name);
      for (const auto& [symbol, address] : addresses) Merge_SetSymbolAddr(symbol.c_str(), address);
      b.link = Merge_Link("out.kobj");
    }
    b.diagnostics = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Compile_Exit(), 0);
    return b;
  }

 private:
  pelmora::test::ScratchFolder folder_;
  std::unique_ptr<pelmora::test::CurrentFolder> here_;
};

}  // namespace Keelo::testing_support
