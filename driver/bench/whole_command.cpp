/*
 * Starts a command as a child process, waits for it and measures it, and gives the benchmarks
 * their environment, median and option parsing. A caller puts the result of PrivateEnvironment
 * into a Command, passes it to Run each round and hands the collected figures to Median. No state
 * is kept between calls.
 */
#include "driver/bench/whole_command.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/process.h"

extern char** environ;

namespace bench {

namespace {

double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; }

}  // namespace

std::optional<Timing> Run(const Command& command) {
  pelmora::ChildCommand child{.argv = command.args,
                              .workingFolder = command.folder,
                              .environment = command.env,
                              .output = pelmora::ChildStream::kNull,
                              .errors = pelmora::ChildStream::kNull};
  // The clock starts before the child does, so wall time includes launching it.
  auto start = std::chrono::steady_clock::now();
  pelmora::StartedChild started = pelmora::StartChild(child);
  if (started.error) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (wait4(started.pid, &status, 0, &usage) != started.pid) return std::nullopt;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A child ended by a signal counts as failed, like one with a nonzero exit code.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  // The process's own times and those of the children it waited for.
  return Timing{wall, Seconds(usage.ru_utime) + Seconds(usage.ru_stime)};
}

std::vector<std::string> PrivateEnvironment(const std::filesystem::path& root,
                                            const std::string& cache) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    // rfind at position 0 gives 0 only when the entry starts with that name, so an entry passes
    // when it matches none of the three.
    if (entry.rfind("TMPDIR=", 0) && entry.rfind("HOME=", 0) && entry.rfind("XDG_CACHE_HOME=", 0))
      env.push_back(entry);
  }
  std::filesystem::create_directories(root / "tmp");
  std::filesystem::create_directories(root / "home");
  env.push_back("TMPDIR=" + (root / "tmp").string());
  env.push_back("HOME=" + (root / "home").string());
  // The cache path is not created here, so a caller can name a plain file to prevent caching.
  env.push_back("XDG_CACHE_HOME=" + cache);
  return env;
}

// Sorts its own copy; the list must not be empty. 3, 1, 2 gives 2, and 1, 2, 3, 10 gives 2.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Usage(const char* usage) {
  std::fprintf(stderr, "%s\n", usage);
  std::exit(2);
}

std::map<std::string, std::string> OptionValues(int argc, char** argv,
                                                const std::vector<std::string>& names,
                                                const char* usage) {
  std::map<std::string, std::string> values;
  // With the program name counted, complete pairs make argc odd.
  if (argc % 2 == 0) Usage(usage);
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::find(names.begin(), names.end(), argv[i]) == names.end()) Usage(usage);
    // A repeated option keeps its last value.
    values[argv[i]] = argv[i + 1];
  }
  return values;
}

}  // namespace bench
