// Small helpers of the loader tests: a scratch folder, files, a child run,
// a pseudo-terminal pair.
#pragma once

#include <pty.h>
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
// A child that still runs after two minutes hangs: it is killed (status -1).
inline RunResult RunProgram(const std::vector<std::string>& args, int extraFd = -1,
                            int inheritFd = -1) {
  ScratchFolder tmp;
  std::string outPath = tmp.File("out"), errPath = tmp.File("err");
  pelmora::test::ChildStart start(args);
  start.WriteTo(1, outPath).WriteTo(2, errPath);
  if (extraFd >= 0) start.Copy(extraFd, inheritFd);
  RunResult result;
  result.status = pelmora::test::RunForExitCode(start, 120000);
  result.out = ReadWhole(outPath);
  result.err = ReadWhole(errPath);
  return result;
}

// Both sides of a new pseudo-terminal, closed with the object: the test's
// side (master) and the port's (slave), named by path. Each is -1 once the
// test has closed it, path empty when none could be opened.
struct PortPair {
  PortPair() {
    char name[256];
    if (openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
  }
  ~PortPair() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  PortPair(const PortPair&) = delete;
  PortPair& operator=(const PortPair&) = delete;

  int master = -1;
  int slave = -1;
  std::string path;
};

inline std::string QuarletPath() { return std::string(PELMORA_TOOLCHAIN_DIR) + "/Quarlet"; }

}  // namespace loader_test
