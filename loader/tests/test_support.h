// Small helpers of the loader tests: a scratch folder, files, a child run.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/scratch_folder.h"

namespace loader_test {

using pelmora::test::ScratchFolder;

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string ReadWhole(const std::string& path) { return pelmora::test::ReadWholeFile(path); }

// Runs a program with argv; standard output and error go to files that are
// read back. extraFd, when not negative, is handed to the child as inheritFd.
inline RunResult RunProgram(const std::vector<std::string>& args, int extraFd = -1,
                            int inheritFd = -1) {
  ScratchFolder tmp;
  std::string outPath = tmp.File("out"), errPath = tmp.File("err");
  pelmora::test::ChildStart start(args);
  start.WriteTo(1, outPath).WriteTo(2, errPath);
  if (extraFd >= 0) start.Copy(extraFd, inheritFd);
  RunResult result;
  result.status = pelmora::test::RunForExitCode(start);
  result.out = ReadWhole(outPath);
  result.err = ReadWhole(errPath);
  return result;
}

inline std::string QuarletPath() { return std::string(PELMORA_TOOLCHAIN_DIR) + "/Quarlet"; }

}  // namespace loader_test
