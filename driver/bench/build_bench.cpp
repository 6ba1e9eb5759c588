// Whole-build benchmark: times the command a user runs, Keelo building a
// program with its flash image, beside tcc -c and gcc -O0 -c on the same
// source, and prints the medians and the median ratios. Not a test.
//
//   build_bench --keelo PATH [--runs N] [--tcc PATH] [--gcc PATH]
//
// Two programs are built: a small one (about 170 lines) and the largest one
// that still links (the program image holds at most 65520 bytes of code). The
// source includes a header of prototypes, as a user's program does, so that
// its preprocessed text is not served from the cache. Each contender gets a
// private work folder, real output files, and a private TMPDIR, HOME and
// cache folder; the runs of all contenders take turns, round after round, so
// that a change in the machine's load weighs on all of them alike. Keelo runs
// twice per round: with its cache folder (the preprocessed run-time source is
// kept there after the first build) and with no usable cache folder.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "compiler/bench/program_generator.h"
#include "platform/process.h"
#include "platform/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string keelo;
  std::string tcc = "tcc";
  std::string gcc = "gcc";
  int runs = 21;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr, "usage: build_bench --keelo PATH [--runs N] [--tcc PATH] [--gcc PATH]\n");
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i], value = argv[i + 1];
    if (arg == "--keelo")
      o.keelo = value;
    else if (arg == "--tcc")
      o.tcc = value;
    else if (arg == "--gcc")
      o.gcc = value;
    else if (arg == "--runs")
      o.runs = std::atoi(value.c_str());
    else
      Usage();
  }
  if (argc % 2 == 0 || o.keelo.empty() || o.runs < 1) Usage();
  return o;
}

struct Timing {
  double wall = 0;  // seconds
  double cpu = 0;   // user + system seconds of the process and its children
};

double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; }

// One command: its argv, its folder and its environment.
struct Command {
  std::vector<std::string> args;
  std::string folder;
  std::vector<std::string> env;
};

// Runs the command with standard output and error thrown away; its times when
// it exited with 0.
std::optional<Timing> Run(const Command& command) {
  pelmora::ChildCommand child{.argv = command.args,
                              .workingFolder = command.folder,
                              .environment = command.env,
                              .output = pelmora::ChildStream::kNull,
                              .errors = pelmora::ChildStream::kNull};
  auto start = Clock::now();
  pelmora::StartedChild started = pelmora::StartChild(child);
  if (started.error) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (wait4(started.pid, &status, 0, &usage) != started.pid) return std::nullopt;
  double wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  // The process's own times and those of the children it waited for.
  return Timing{wall, Seconds(usage.ru_utime) + Seconds(usage.ru_stime)};
}

// The environment with a private TMPDIR, HOME and cache folder below `root`.
std::vector<std::string> PrivateEnvironment(const fs::path& root, const std::string& cache) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (entry.rfind("TMPDIR=", 0) && entry.rfind("HOME=", 0) && entry.rfind("XDG_CACHE_HOME=", 0))
      env.push_back(entry);
  }
  fs::create_directories(root / "tmp");
  fs::create_directories(root / "home");
  env.push_back("TMPDIR=" + (root / "tmp").string());
  env.push_back("HOME=" + (root / "home").string());
  env.push_back("XDG_CACHE_HOME=" + cache);
  return env;
}

// The generated program without its own start-up function (Keelo adds the
// run-time source), its functions declared in a header that it includes.
void WriteProgram(const fs::path& folder, int functions) {
  std::string text = bench::GenerateProgram(functions);
  text.erase(text.find("void __crtStartup"));
  std::string header;
  for (int n = 0; n < functions; ++n)
    header += "int step" + std::to_string(n) + "(int a, int b);\n";
  fs::create_directories(folder);
  std::ofstream(folder / "program.h", std::ios::binary) << header;
  std::ofstream(folder / "program.c", std::ios::binary) << "#include \"program.h\"\n" << text;
}

struct Contender {
  std::string name;
  Command command;
  std::vector<Timing> times;
  bool failed = false;
};

Contender MakeContender(const std::string& name, const fs::path& root, int functions,
                        std::vector<std::string> args, const std::string& cache) {
  fs::path folder = root / name;
  WriteProgram(folder / "work", functions);
  return {
      name, {std::move(args), (folder / "work").string(), PrivateEnvironment(folder, cache)}, {}};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// True when Keelo builds the generated program of that many functions.
bool Links(const Options& options, const fs::path& root, int functions) {
  fs::path folder = root / ("probe" + std::to_string(functions));
  WriteProgram(folder / "work", functions);
  Command probe{{options.keelo, "-o", "program.kobj", "program.c"},
                (folder / "work").string(),
                PrivateEnvironment(folder, (folder / "cache").string())};
  bool ok = Run(probe).has_value();
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return ok;
}

// The largest number of functions whose program links (a binary search).
int LargestThatLinks(const Options& options, const fs::path& root) {
  int good = 7, bad = 1000;
  if (!Links(options, root, good)) return 0;
  while (bad - good > 1) {
    int middle = (good + bad) / 2;
    (Links(options, root, middle) ? good : bad) = middle;
  }
  return good;
}

void Measure(const Options& options, const fs::path& root, const char* title, int functions) {
  fs::path here = root / title;
  WriteProgram(here, functions);
  long lines = bench::CountLines(
      std::string(std::istreambuf_iterator<char>(std::ifstream(here / "program.c").rdbuf()), {}));
  std::string noCache = (here / "no-cache").string();  // a file: no cache folder can be made
  std::ofstream(noCache).flush();
  std::vector<Contender> all = {
      MakeContender("Keelo", here, functions, {options.keelo, "-o", "program.kobj", "program.c"},
                    (here / "Keelo" / "cache").string()),
      MakeContender("Keelo-no-cache", here, functions,
                    {options.keelo, "-o", "program.kobj", "program.c"}, noCache),
      MakeContender("tcc", here, functions, {options.tcc, "-c", "program.c", "-o", "program.o"},
                    ""),
      MakeContender("gcc", here, functions,
                    {options.gcc, "-O0", "-c", "program.c", "-o", "program.o"}, ""),
  };
  for (int round = 0; round <= options.runs; ++round) {
    for (auto& c : all) {
      if (c.failed) continue;
      std::optional<Timing> t = Run(c.command);
      if (!t) c.failed = true;
      if (t && round > 0) c.times.push_back(*t);  // round 0 warms up (and fills the cache)
    }
  }
  std::printf("\n%s program: %d functions, %ld lines (with its header)\n", title, functions, lines);
  std::string heading = "median of " + std::to_string(options.runs) + " runs";
  std::printf("  %-28s %12s %12s %14s %14s\n", heading.c_str(), "wall ms", "cpu ms", "wall / tcc",
              "cpu / tcc");
  const Contender& tcc = all[2];
  for (const auto& c : all) {
    if (c.failed) {
      std::printf("  %-28s failed\n", c.name.c_str());
      continue;
    }
    std::vector<double> wall, cpu, wallRatio, cpuRatio;
    for (size_t i = 0; i < c.times.size(); ++i) {
      wall.push_back(c.times[i].wall * 1000);
      cpu.push_back(c.times[i].cpu * 1000);
      if (tcc.failed) continue;
      wallRatio.push_back(c.times[i].wall / tcc.times[i].wall);
      cpuRatio.push_back(c.times[i].cpu / std::max(tcc.times[i].cpu, 1e-6));
    }
    std::printf("  %-28s %12.2f %12.2f", c.name.c_str(), Median(wall), Median(cpu));
    if (!wallRatio.empty()) std::printf(" %14.2f %14.2f", Median(wallRatio), Median(cpuRatio));
    std::printf("\n");
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  options.keelo = fs::absolute(options.keelo).string();
  fs::path root = pelmora::MakePrivateTempFolder("pelmora-build-bench-");
  if (root.empty()) {
    std::perror("mkdtemp");
    return 1;
  }
  std::printf(
      "whole builds: Keelo (program image and flash image) beside tcc -c and gcc -O0 -c "
      "on the same files;\nratios are the median of each round's ratio to tcc -c "
      "(targets: small at most 3, largest at most 4)\n");
  int largest = LargestThatLinks(options, root);
  Measure(options, root, "small", 7);
  if (largest > 0)
    Measure(options, root, "largest", largest);
  else
    std::printf("\nKeelo failed to build the generated program\n");
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return largest > 0 ? 0 : 1;
}
