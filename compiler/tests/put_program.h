// Runs a one-file program in the simulator and gives back the numbers it
// printed with put(), which the helper defines in front of the program (a
// number and a blank per call on the serial console).
#pragma once

#include <string>

#include "compiler/tests/program_runner.h"

namespace testing_support {

inline std::string RunPutProgram(const std::string& program) {
  std::string out = CompileAndRun({"void put(int v) { _Send232D16(v); }\n" + program});
  // Library calls print a trace line that may start anywhere in a line.
  for (size_t at; (at = out.find("drovin::")) != std::string::npos;) {
    size_t end = out.find('\n', at);
    out.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  }
  size_t first = out.find_first_not_of(" \n");
  return first == std::string::npos ? "" : out.substr(first);
}

}  // namespace testing_support
