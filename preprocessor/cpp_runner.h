// Runs GCC's cpp as a child process on one source.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace embrith {

// What the driver set through Preprocess_Option, in order.
struct CppSettings {
  std::vector<std::string> systemIncludes;
  std::vector<std::string> includes;
  std::vector<std::string> forcedHeaders;
  std::vector<std::pair<std::string, std::string>> macros;  // {"-D" or "-U", text}
};

// cpp's argument vector: plain C, no standard folders, no predefined system
// macros, plain diagnostics, then the folders, forced headers and macros.
std::vector<std::string> CppArguments(const CppSettings& settings, const std::string& input,
                                      const std::string& output);

// Runs the program with the argument vector (argv[0] is looked up in PATH).
// Its standard error is copied to ours. The number of error lines it printed,
// at least 1 when it could not be started or did not exit with 0.
int RunCpp(const std::vector<std::string>& args);

// 1 when a diagnostic line of cpp reports an error (": error: " or
// ": fatal error: "), else 0.
int CountsAsError(const std::string& diagnosticLine);

}  // namespace embrith
