#include "preprocessor/cpp_runner.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/process.h"

extern char** environ;

namespace embrith {

namespace {

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// GCC's variables that make the preprocessor read or write other files than
// its arguments name: the include folders it adds, the make rules it appends
// to a file of the variable's choice, and the dumps of a compare-debug run.
// Which cpp and cc1 run (GCC_EXEC_PREFIX, COMPILER_PATH) stays the user's.
bool ChangesFilesReadOrWritten(const char* entry) {
  for (const char* name : {"CPATH=", "C_INCLUDE_PATH=", "CPLUS_INCLUDE_PATH=", "OBJC_INCLUDE_PATH=",
                           "OBJCPLUS_INCLUDE_PATH=", "DEPENDENCIES_OUTPUT=", "SUNPRO_DEPENDENCIES=",
                           "GCC_COMPARE_DEBUG="})
    if (StartsWith(entry, name)) return true;
  return false;
}

// The environment with cpp's messages in English, so that errors can be told
// from warnings, and without the variables that change which files it reads
// or writes; the character type of the locale stays as it was.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (StartsWith(*e, "LC_ALL="))
      env.push_back(std::string("LC_CTYPE=") + (*e + 7));
    else if (!StartsWith(*e, "LC_MESSAGES=") && !StartsWith(*e, "LANGUAGE=") &&
             !ChangesFilesReadOrWritten(*e))
      env.push_back(*e);
  }
  env.push_back("LC_MESSAGES=C");
  return env;
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

struct DiagnosticKind {
  std::string_view text;
  bool error;
};

constexpr DiagnosticKind kDiagnosticKinds[] = {{": error: ", true},
                                               {": fatal error: ", true},
                                               {": internal compiler error: ", true},
                                               {": sorry, unimplemented: ", true},
                                               {": warning: ", false},
                                               {": note: ", false}};

// Whether the text before `at` ends with a place's ":<line>" (or ":<column>").
bool FollowsAPlace(std::string_view line, size_t at) {
  size_t digits = at;
  while (digits > 0 && line[digits - 1] >= '0' && line[digits - 1] <= '9') --digits;
  return digits < at && digits > 0 && line[digits - 1] == ':';
}

// The kind of a diagnostic line; nullptr when it holds none. A line that
// names a place ("file:line[:column]: kind: ") takes the first kind right
// after such a place, so that a file name or message holding a kind's words
// does not change it; an unplaced line ("cc1: fatal error: ") its first kind.
const DiagnosticKind* KindOfLine(std::string_view line) {
  const size_t text = line.find_first_not_of(' ');
  // The lines that say where a header was included from are no diagnostics.
  if (line.starts_with("In file included from ") ||
      (text != 0 && text != std::string_view::npos && line.substr(text).starts_with("from ")))
    return nullptr;
  const DiagnosticKind* first = nullptr;
  size_t firstAt = std::string_view::npos;
  const DiagnosticKind* placed = nullptr;
  size_t placedAt = std::string_view::npos;
  for (const DiagnosticKind& kind : kDiagnosticKinds) {
    for (size_t at = line.find(kind.text); at != std::string_view::npos;
         at = line.find(kind.text, at + 1)) {
      if (at < firstAt) first = &kind, firstAt = at;
      if (at < placedAt && FollowsAPlace(line, at)) placed = &kind, placedAt = at;
    }
  }
  return placed ? placed : first;
}

// Counts the error lines of the child's diagnostics as they pass.
class DiagnosticCounter {
 public:
  void Feed(std::string_view bytes) {
    result_.silent = false;
    for (char c : bytes) {
      if (c != '\n') {
        line_.push_back(c);
        continue;
      }
      Count();
    }
  }
  CppResult Finish() {
    Count();
    return result_;
  }
  // Whether a line held a diagnostic's kind.
  bool Said() const { return said_; }

 private:
  void Count() {
    const DiagnosticKind* kind = KindOfLine(line_);
    said_ = said_ || kind;
    result_.errors += kind && kind->error;
    line_.clear();
  }

  CppResult result_{0, true};
  bool said_ = false;
  std::string line_;
};

// The program with cpp's environment and its standard error (else its
// standard output) on the output pipe; the other streams are ours.
pelmora::ChildCommand ChildWithPipe(const std::vector<std::string>& args, bool errorsPiped) {
  pelmora::ChildCommand command;
  command.argv = args;
  command.environment = ChildEnvironment();
  (errorsPiped ? command.errors : command.output) = pelmora::ChildStream::kPipe;
  return command;
}

// A run that could not be started, read or waited for, on our standard error.
void ReportRunError(const std::vector<std::string>& args, const pelmora::ProcessError& error) {
  const std::string program = args.empty() ? std::string() : args[0];
  std::fprintf(stderr, "preprocessor: cannot run %s: %s\n", program.c_str(),
               pelmora::DescribeProcessError(error).c_str());
}

}  // namespace

int CountsAsError(const std::string& diagnosticLine) {
  const DiagnosticKind* kind = KindOfLine(diagnosticLine);
  return kind && kind->error ? 1 : 0;
}

std::string InputArgument(const std::string& path) {
  return path.starts_with('-') || path.starts_with('@') ? "./" + path : path;
}

std::vector<std::string> CppArguments(const PreprocessorProgram& program,
                                      const CppSettings& settings, const std::string& input,
                                      const std::string& output) {
  std::vector<std::string> args = {program.path};
  if (program.direct)
    args.insert(args.end(), {"-E", "-quiet"});
  else
    args.insert(args.end(), {"-x", "c"});
  args.insert(args.end(),
              {"-nostdinc", "-undef", "-fdiagnostics-color=never", "-fno-diagnostics-show-caret"});
  // cpp reads any word that begins with '@' as a file of options, wherever it
  // stands: paths get "./" in front, macros are joined to their option.
  for (const auto& folder : settings.includes) args.insert(args.end(), {"-I", InputArgument(folder)});
  for (const auto& folder : settings.systemIncludes)
    args.insert(args.end(), {"-isystem", InputArgument(folder)});
  for (const auto& header : settings.forcedHeaders)
    args.insert(args.end(), {"-include", InputArgument(header)});
  for (const auto& [option, text] : settings.macros) args.push_back(option + text);
  args.insert(args.end(), {InputArgument(input), "-o", output});
  return args;
}

CppResult RunCpp(const std::vector<std::string>& args) {
  DiagnosticCounter counter;
  const pelmora::ChildRun run =
      pelmora::RunChild(ChildWithPipe(args, true), [&counter](std::string_view bytes) {
        WriteAll(STDERR_FILENO, bytes.data(), bytes.size());
        counter.Feed(bytes);
      });
  CppResult result = counter.Finish();
  if (run.error) {
    ReportRunError(args, run.error);
    result.silent = false;
  }
  // Only a run that failed had errors, whatever its messages' texts hold.
  const bool exited = !run.error && !run.exit.error && run.exit.signal == 0;
  result.failedUnsaid = exited && run.exit.exitCode != 0 && !counter.Said();
  if (run.Succeeded())
    result.errors = 0;
  else if (result.errors == 0)
    result.errors = 1;
  return result;
}

std::string CaptureOutput(const std::vector<std::string>& args) {
  const pelmora::ChildRun run = pelmora::RunChild(ChildWithPipe(args, false));
  if (run.error) ReportRunError(args, run.error);
  return run.Succeeded() ? run.output : "";
}

QuietResult RunQuietly(const std::vector<std::string>& args, const std::string& folder) {
  pelmora::ChildCommand command = ChildWithPipe(args, true);
  command.workingFolder = folder;
  command.nullInput = true;
  command.output = pelmora::ChildStream::kNull;
  bool silent = true;
  const pelmora::ChildRun run = pelmora::RunChild(
      command, [&silent](std::string_view bytes) { silent = silent && bytes.empty(); });
  if (run.Succeeded()) return {QuietRun::kSucceeded, silent};
  const bool unknown = run.error || run.exit.error || run.exit.signal != 0;
  return {unknown ? QuietRun::kUnknown : QuietRun::kFailed, silent};
}

}  // namespace embrith
