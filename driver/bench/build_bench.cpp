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
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "compiler/bench/program_generator.h"
#include "driver/bench/whole_command.h"
#include "platform/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct Options {
  std::string keelo;
  std::string tcc = "tcc";
  std::string gcc = "gcc";
  int runs = 21;
};

constexpr const char* kUsage =
    "usage: build_bench --keelo PATH [--runs N] [--tcc PATH] [--gcc PATH]";

Options ParseOptions(int argc, char** argv) {
  auto values = bench::OptionValues(argc, argv, {"--keelo", "--runs", "--tcc", "--gcc"}, kUsage);
  Options o;
  o.keelo = values["--keelo"];
  if (values.count("--tcc")) o.tcc = values["--tcc"];
  if (values.count("--gcc")) o.gcc = values["--gcc"];
  if (values.count("--runs")) o.runs = std::atoi(values["--runs"].c_str());
  if (o.keelo.empty() || o.runs < 1) bench::Usage(kUsage);
  return o;
}

using bench::Command;
using bench::Median;
using bench::PrivateEnvironment;
using bench::Run;
using bench::Timing;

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
