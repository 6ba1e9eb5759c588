// Running the Keelo program as a child process in a private work folder, as
// the development environment runs it, for the driver's program tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "test_support/child_process.h"

extern char** environ;

namespace keelo_test {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;
  std::string out, err;
};

// Runs a program in the folder with TMPDIR set to `tmp`, and HOME and the
// cache folder beside it; standard input is empty, standard output and error
// are collected. `extraEnvironment` adds variables or replaces the test's;
// `wire` sets up more of the child's descriptors.
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& folder, const std::string& tmp, int limitMs = -1,
                            const std::function<void(pid_t)>& whileRunning = nullptr,
                            const std::vector<std::string>& extraEnvironment = {},
                            const std::function<void(pelmora::test::ChildStart&)>& wire = nullptr) {
  std::vector<std::string> argTexts = {program};
  argTexts.insert(argTexts.end(), args.begin(), args.end());
  std::vector<std::string> envTexts = {"TMPDIR=" + tmp, "HOME=" + tmp + "/../home",
                                       "XDG_CACHE_HOME=" + tmp + "/../cache"};
  std::vector<std::string> replaced = {"TMPDIR=", "HOME=", "XDG_CACHE_HOME="};
  for (const std::string& variable : extraEnvironment)
    replaced.push_back(variable.substr(0, variable.find('=') + 1));
  for (char** e = environ; *e; ++e) {
    bool kept = true;
    for (const std::string& name : replaced) kept = kept && std::string(*e).rfind(name, 0) != 0;
    if (kept) envTexts.push_back(*e);
  }
  envTexts.insert(envTexts.end(), extraEnvironment.begin(), extraEnvironment.end());
  static std::atomic<int> serial;  // runs at once each get their own files
  std::string n = std::to_string(serial++);
  std::string outPath = tmp + "/../stdout" + n + ".txt", errPath = tmp + "/../stderr" + n + ".txt";
  pelmora::test::ChildStart start(argTexts);
  start.ReadFrom(0, "/dev/null")
      .WriteTo(1, outPath)
      .WriteTo(2, errPath)
      .In(folder)
      .Environment(envTexts);
  if (wire) wire(start);
  RunResult result;
  pid_t pid = start.Spawn();
  if (pid < 0) return result;
  if (whileRunning) whileRunning(pid);
  result.status = pelmora::test::WaitForExitCode(pid, limitMs);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

#ifdef KEELO_TEST_SHIM
// The environment that loads the test shim (tests/shim) into Keelo with these
// settings; none (and no shim) for none.
inline std::vector<std::string> ShimEnvironment(const std::vector<std::string>& settings) {
  std::vector<std::string> environment = settings;
  if (settings.empty()) return environment;
  environment.push_back("LD_PRELOAD=" KEELO_TEST_SHIM);
  // A sanitized Keelo takes a library loaded before the sanitizer's.
  const char* options = std::getenv("ASAN_OPTIONS");
  environment.push_back("ASAN_OPTIONS=" + std::string(options ? options : "") +
                        ":verify_asan_link_order=0");
  return environment;
}
#endif

// The names of every entry below the folder (relative, links not followed),
// as far as they can be read while a program changes them.
inline std::vector<std::string> NamesBelow(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error))
    names.push_back(it->path().lexically_relative(folder).string());
  return names;
}

inline const char kHello[] =
    "/* prints a greeting and a sum */\n"
    "#include \"sum.h\"\n"
    "\n"
    "int main(void)\n"
    "{\n"
    "    _Put232('H');\n"
    "    _Put232('i');\n"
    "    _Send232D16(sum(4));\n"
    "    return 0;\n"
    "}\n";

inline const char kSumHeader[] = "unsigned sum(unsigned n);\n";

inline const char kSum[] =
    "#include \"sum.h\"\n"
    "unsigned sum(unsigned n)\n"
    "{\n"
    "    unsigned total = 0;\n"
    "    while (n > 0) { total += n; n--; }\n"
    "    return total;\n"
    "}\n";

class KeeloTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.Path().empty());
    fs::create_directories(work_);
    fs::create_directories(tmp_);
    root_.Write("work/src/hello.c", kHello);
    root_.Write("work/src/sum.h", kSumHeader);
    root_.Write("work/sum.c", kSum);
  }
  RunResult Keelo(const std::vector<std::string>& args, int limitMs = -1) {
    return RunProgram(PELMORA_TOOLCHAIN_DIR "/Keelo", args, work_, tmp_, limitMs);
  }
  std::string Work(const std::string& name) const { return work_ + "/" + name; }
  bool Exists(const std::string& name) const { return fs::exists(Work(name)); }
  // The work folder's files, below it, in order.
  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(work_))
      if (e.is_regular_file()) names.push_back(fs::relative(e.path(), work_).string());
    std::sort(names.begin(), names.end());
    return names;
  }
  bool TmpIsEmpty() const { return fs::is_empty(tmp_); }
  // Every name below the work folder with what it holds: a file's bytes, a
  // link's target.
  std::map<std::string, std::string> WorkContents() const {
    std::map<std::string, std::string> contents;
    for (const auto& e : fs::recursive_directory_iterator(work_)) {
      std::string name = fs::relative(e.path(), work_).string();
      if (e.is_symlink())
        contents[name] = "-> " + fs::read_symlink(e.path()).string();
      else if (e.is_regular_file())
        contents[name] = ReadFile(e.path());
    }
    return contents;
  }

  ScratchFolder root_;
  std::string work_ = root_ / "work";
  std::string tmp_ = root_ / "tmp";
};

}  // namespace keelo_test
