// The preprocessor's text cache as users meet it: the CPU time of whole Keelo
// builds (the process and its children) with a cold cache, a warm cache and
// no cache, side by side. Not a test.
//
//   cache_bench --keelo PATH [--runs N]
//
// Three workloads of sources that include nothing (a user's program without
// headers): one source; 140 sources, more than any fixed count of kept files
// would hold; and two projects of 100 sources built in turn with one cache
// folder (a user with two projects). Each round runs every workload under the
// three conditions in turn, so that a change in the machine's load weighs on
// all of them alike: without a cache (its folder cannot be made), cold (an
// empty cache folder before each build) and warm (the cache folder as the
// builds before left it; a first round that is not counted fills it).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/bench/whole_command.h"
#include "platform/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct Options {
  std::string keelo;
  int runs = 5;
};

constexpr const char* kUsage = "usage: cache_bench --keelo PATH [--runs N]";

Options ParseOptions(int argc, char** argv) {
  auto values = bench::OptionValues(argc, argv, {"--keelo", "--runs"}, kUsage);
  Options o;
  o.keelo = values["--keelo"];
  if (values.count("--runs")) o.runs = std::atoi(values["--runs"].c_str());
  if (o.keelo.empty() || o.runs < 1) bench::Usage(kUsage);
  return o;
}

// One part of a generated project: a few small functions, no include.
std::string PartSource(const std::string& prefix, int n) {
  const std::string name = prefix + std::to_string(n);
  return "/* Part " + std::to_string(n) +
         " of the generated project. */\n\n"
         "static int Scale" +
         name + "(int a)\n{\n    return a * " + std::to_string(n % 13 + 2) +
         ";\n}\n\n"
         "int Step" +
         name +
         "(int a)\n{\n    int total = 0;\n    int i;\n"
         "    for (i = 0; i < 4; i++)\n        total += Scale" +
         name +
         "(a + i);\n"
         "    return total > 1000 ? total - 1000 : total;\n}\n";
}

// A project of `sources` sources in `folder`: main.c calls one function of
// each other source, declared in main.c itself. The Keelo command that
// builds it.
bench::Command WriteProject(const fs::path& folder, const std::string& prefix, int sources) {
  fs::create_directories(folder);
  std::string main = "/* The generated project's main source. */\n\n";
  std::vector<std::string> args = {"-o", "project.kobj", "main.c"};
  for (int n = 1; n < sources; ++n) {
    main += "int Step" + prefix + std::to_string(n) + "(int a);\n";
    const std::string file = "part" + std::to_string(n) + ".c";
    std::ofstream(folder / file, std::ios::binary) << PartSource(prefix, n);
    args.push_back(file);
  }
  main += "\nint main(void)\n{\n    int value = 1;\n";
  for (int n = 1; n < sources; ++n)
    main += "    value = Step" + prefix + std::to_string(n) + "(value);\n";
  main += "    return value;\n}\n";
  std::ofstream(folder / "main.c", std::ios::binary) << main;
  return {args, folder.string(), {}};
}

enum Condition { kNoCache, kCold, kWarm, kConditions };
const char* const kConditionNames[kConditions] = {"no cache", "cold", "warm"};

struct Workload {
  std::string title;
  std::vector<bench::Command> builds;  // built in turn, each timed on its own
  // Per condition, one timing per build and round.
  std::vector<bench::Timing> times[kConditions];
  bool failed = false;
};

// The builds of a workload under a condition: the Keelo command with a
// private world below `root`.
void RunBuilds(Workload& w, Condition condition, const fs::path& root, const std::string& keelo,
               bool counted) {
  const fs::path world = root / w.title / kConditionNames[condition];
  const fs::path cache = world / "cache";
  const std::string noCache = (root / "no-cache").string();  // a file: no cache folder
  for (bench::Command command : w.builds) {
    if (condition == kCold) fs::remove_all(cache);
    command.args.insert(command.args.begin(), keelo);
    command.env =
        bench::PrivateEnvironment(world, condition == kNoCache ? noCache : cache.string());
    const auto t = bench::Run(command);
    if (!t) w.failed = true;
    if (t && counted) w.times[condition].push_back(*t);
  }
}

void Report(const Workload& w, int runs) {
  if (w.failed) {
    std::printf("  %-22s a build failed\n", w.title.c_str());
    return;
  }
  std::vector<double> cpu[kConditions], wall[kConditions], cold, warm;
  for (int c = 0; c < kConditions; ++c)
    for (const auto& t : w.times[c]) {
      cpu[c].push_back(t.cpu * 1000);
      wall[c].push_back(t.wall * 1000);
    }
  for (size_t i = 0; i < w.times[kNoCache].size(); ++i) {
    cold.push_back(w.times[kCold][i].cpu / w.times[kNoCache][i].cpu);
    warm.push_back(w.times[kWarm][i].cpu / w.times[kNoCache][i].cpu);
  }
  std::printf("  %-22s", w.title.c_str());
  for (int c = 0; c < kConditions; ++c)
    std::printf(" %9.0f %9.0f", bench::Median(cpu[c]), bench::Median(wall[c]));
  std::printf(" %10.2f %10.2f   (%zu builds of %d rounds)\n", bench::Median(cold),
              bench::Median(warm), cold.size(), runs);
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  options.keelo = fs::absolute(options.keelo).string();
  const fs::path root = pelmora::MakePrivateTempFolder("pelmora-cache-bench-");
  if (root.empty()) {
    std::perror("mkdtemp");
    return 1;
  }
  std::ofstream(root / "no-cache").flush();
  std::vector<Workload> workloads(3);
  workloads[0].title = "1 source";
  workloads[0].builds = {WriteProject(root / "src" / "one", "O", 1)};
  workloads[1].title = "140 sources";
  workloads[1].builds = {WriteProject(root / "src" / "many", "M", 140)};
  workloads[2].title = "2 x 100 sources in turn";
  workloads[2].builds = {WriteProject(root / "src" / "first", "A", 100),
                         WriteProject(root / "src" / "second", "B", 100)};
  for (int round = 0; round <= options.runs; ++round)
    for (auto& w : workloads)
      for (int c = 0; c < kConditions; ++c)
        RunBuilds(w, static_cast<Condition>(c), root, options.keelo, round > 0);
  std::printf(
      "whole Keelo builds of sources that include nothing, CPU of the process and its children;\n"
      "medians in ms, ratios: the median of each build's ratio to the same build without a cache\n"
      "(goals: warm at most 0.5, cold at most 1.1)\n\n");
  std::printf("  %-22s", "");
  for (int c = 0; c < kConditions; ++c) std::printf(" %19s", kConditionNames[c]);
  std::printf(" %10s %10s\n  %-22s", "cold/none", "warm/none", "");
  for (int c = 0; c < kConditions; ++c) std::printf(" %9s %9s", "cpu", "wall");
  std::printf("\n");
  bool failed = false;
  for (const auto& w : workloads) {
    Report(w, options.runs);
    failed = failed || w.failed;
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return failed ? 1 : 0;
}
