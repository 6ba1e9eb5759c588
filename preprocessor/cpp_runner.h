// Runs GCC's cpp as a child process on one source. Every run gets our
// environment with cpp's messages in English and without GCC's variables that
// make it read or write other files than its arguments name (CPATH and the
// other include paths, DEPENDENCIES_OUTPUT, SUNPRO_DEPENDENCIES,
// GCC_COMPARE_DEBUG).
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

// The program that preprocesses: GCC's cpp, or the preprocessor proper that
// cpp starts (cc1 with -E), started directly to spare a process.
struct PreprocessorProgram {
  std::string path = "cpp";  // looked up in PATH when it has no slash
  bool direct = false;       // true: cc1 itself
};

// The input path as cpp's argument: one that cpp would read as an option
// ("-x.c") or as a file of options ("@x.c") gets "./" in front, and cpp names
// the file so in its line markers.
std::string InputArgument(const std::string& path);

// The argument vector: plain C, no standard folders, no predefined system
// macros, plain diagnostics, then the folders, forced headers and macros.
std::vector<std::string> CppArguments(const PreprocessorProgram& program,
                                      const CppSettings& settings, const std::string& input,
                                      const std::string& output);

struct CppResult {
  int errors = 0;             // 0 when the run succeeded, else its error lines and at least 1
  bool silent = false;        // nothing at all was printed on standard error
  bool failedUnsaid = false;  // it exited with another code than 0 and printed no diagnostic
};

// Runs the program with the argument vector (argv[0] is looked up in PATH).
// Its standard error is copied to ours. A run that exits with 0 had no
// errors, whatever its warnings say; one that does not, or cannot be started,
// read or waited for (reported as "preprocessor: cannot run <program>:
// <reason>"), counts its error lines, and 1 error at least.
CppResult RunCpp(const std::vector<std::string>& args);

// Runs the program and returns what it printed on standard output; empty when
// it could not be run (reported as for RunCpp) or did not exit with 0.
std::string CaptureOutput(const std::vector<std::string>& args);

enum class QuietRun {
  kSucceeded,  // it exited with 0
  kFailed,     // it exited with another code
  kUnknown,    // it could not be started or waited for, or a signal ended it
};

struct QuietResult {
  QuietRun end = QuietRun::kUnknown;
  bool silent = false;  // it printed nothing on standard error
};

// Runs the program in `folder` (empty: ours) with its standard output thrown
// away and its standard error read but not shown.
QuietResult RunQuietly(const std::vector<std::string>& args, const std::string& folder = "");

// 1 when a diagnostic line of cpp reports an error, else 0. Its kind is one
// of cpp's kinds (": error: ", ": fatal error: ", ": warning: ", ": note: ",
// ...): the first that follows a place ("file:line[:column]"), so that a file
// name or a message holding a kind's words does not change it; in a line
// without a place, the first in the line. The lines that name the files a
// header was included from report nothing.
int CountsAsError(const std::string& diagnosticLine);

}  // namespace embrith
