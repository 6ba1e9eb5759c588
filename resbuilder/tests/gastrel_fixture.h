// Shared helpers of the resource builder's tests: a private work folder,
// captured standard error, files, and a Sonaveth folder of recording tools.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resbuilder/resdata.h"
#include "test_support/scratch_folder.h"
#include "test_support/stderr_capture.h"
#include "test_support/child_process.h"

namespace gastrel::test {

inline const std::string kStandInFolder = std::string(PELMORA_BINARY_DIR) + "/Sonaveth";

inline std::string ReadFile(const std::string& path) { return pelmora::test::ReadWholeFile(path); }

inline void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Sets a file's last-write time `seconds` into the past.
inline void MakeOlder(const std::string& path, int seconds) {
  struct timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

using pelmora::test::StderrCapture;

// Each test gets a private folder under $TMPDIR, Sonaveth set to the
// stand-in tools, and the builder freshly initialised.
class GastrelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.Path().empty());
    dir_ = scratch_.Path();
    UseSonaveth(kStandInFolder);
  }
  void TearDown() override {
    ResData_Exit();
    unsetenv("PELMORA_SONAVETH");
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Put(const std::string& name, const std::string& contents) const {
    WriteFile(Path(name), contents);
    return Path(name);
  }

  // Points the builder at a Sonaveth folder and initialises it.
  void UseSonaveth(const std::string& folder) {
    setenv("PELMORA_SONAVETH", folder.c_str(), 1);
    ASSERT_EQ(ResData_Init(), 0);
  }

  // A Sonaveth folder of shell-script tools; each script records its argv
  // (one word a line) in bin/NAME.args and then runs `body`.
  std::string FakeSonaveth(const std::string& mkmcoBody, const std::string& mkexeBody) {
    const std::string folder = Path("fake");
    std::filesystem::create_directories(folder + "/bin");
    for (const auto& [name, body] : {std::pair{std::string("mkmco.exe"), mkmcoBody},
                                     std::pair{std::string("mkexe.exe"), mkexeBody}}) {
      const std::string script = folder + "/bin/" + name;
      WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$0.args\"\n" + body + "\n");
      chmod(script.c_str(), 0755);
    }
    return folder;
  }

  // Runs ResData_Process on base "work" and keeps what it printed.
  int Process() {
    StderrCapture capture(Path("stderr.txt"));
    const int result = ResData_Process(Path("work").c_str());
    errors_ = capture.Finish();
    return result;
  }

  std::vector<std::pair<std::string, int>> HandedOut() {
    std::vector<std::pair<std::string, int>> pairs;
    const char* name = nullptr;
    int address = 0;
    while (ResData_GetNextSymbol(&name, &address)) pairs.emplace_back(name, address);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(address, -1);
    return pairs;
  }

  pelmora::test::ScratchFolder scratch_;
  std::string dir_;
  std::string errors_;
};

// Script body for a fake tool: writes `contents` to the file named after `option`.
inline std::string WriteAfterOption(const std::string& option, const std::string& contentsFile) {
  return "while [ $# -gt 0 ]; do if [ \"$1\" = \"" + option + "\" ]; then cp \"" + contentsFile +
         "\" \"$2\"; fi; shift; done";
}

}  // namespace gastrel::test
