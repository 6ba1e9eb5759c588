// Compile-speed benchmark: lines compiled and linked per second on a large
// generated program, beside tcc compiling the same source to an object file.
// Prints figures; it is not a test.
//
//   compile_bench [--functions N] [--runs N] [--tcc PATH] [--keep FOLDER]
//
// Each side gets the same source on the same machine, the runs of both taking
// turns; the best of the runs counts (after one warm-up round), by wall-clock
// time and by processor time (user + system; steadier on a busy machine). The compiler is called
// through its exported functions as the driver calls them (Compile_Init in link mode, Compile_File,
// Merge_Start, Merge_Link, Compile_Exit), so the time includes writing the program image and
// output.kdbg. tcc runs as a child process
// ("tcc -c source.c -o source.o"), so its time includes starting a process
// and its own preprocessing (the source has no preprocessor lines); its rate
// is also shown without the start-up: less the processor time of compiling an
// empty file.
//
// The program image holds at most 65520 bytes of code, so the default program
// (170 functions, about 4600 lines) is about as large as a program can be.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compiler/bench/program_generator.h"
#include "compiler/exports.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  int functions = 170;
  int runs = 15;
  std::string tcc = "tcc";
  std::string keep;  // folder to keep the generated source in, if any
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: compile_bench [--functions N] [--runs N] [--tcc PATH] [--keep FOLDER]\n");
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) Usage();
    std::string value = argv[++i];
    if (arg == "--functions")
      o.functions = std::atoi(value.c_str());
    else if (arg == "--runs")
      o.runs = std::atoi(value.c_str());
    else if (arg == "--tcc")
      o.tcc = value;
    else if (arg == "--keep")
      o.keep = value;
    else
      Usage();
  }
  if (o.functions < 1 || o.runs < 1) Usage();
  return o;
}

// Wall-clock and processor (user + system) time of one run, in seconds.
struct Timing {
  double wall = 0;
  double cpu = 0;
};

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; }

// The best wall-clock and the best processor time of each contender over
// `runs` rounds, after one warm-up round. A round runs every contender once,
// in turn, so that a machine whose load changes during the benchmark weighs
// on all of them alike. A contender whose run fails is dropped (nullopt).
using Run = std::function<std::optional<Timing>()>;
std::vector<std::optional<Timing>> BestTimes(int runs, const std::vector<Run>& contenders) {
  std::vector<std::optional<Timing>> best(contenders.size(), Timing{1e30, 1e30});
  for (int round = 0; round <= runs; ++round) {
    for (size_t i = 0; i < contenders.size(); ++i) {
      if (!best[i]) continue;
      std::optional<Timing> t = contenders[i]();
      if (!t) {
        best[i] = std::nullopt;
      } else if (round > 0) {
        best[i]->wall = std::min(best[i]->wall, t->wall);
        best[i]->cpu = std::min(best[i]->cpu, t->cpu);
      }
    }
  }
  return best;
}

// One build through the exported functions in the current folder.
std::optional<Timing> BuildWithTolvane(const std::string& source, const std::string& image) {
  auto start = Clock::now();
  double cpu = ProcessCpuSeconds();
  if (Compile_Init(1) != 0) return std::nullopt;
  bool ok =
      Compile_File(source.c_str()) == 0 && Merge_Start() >= 0 && Merge_Link(image.c_str()) == 0;
  Compile_Exit();
  if (!ok) return std::nullopt;
  return Timing{std::chrono::duration<double>(Clock::now() - start).count(),
                ProcessCpuSeconds() - cpu};
}

// Runs a program with an argv; its times when it exited with 0.
std::optional<Timing> RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return Timing{std::chrono::duration<double>(Clock::now() - start).count(),
                Seconds(usage.ru_utime) + Seconds(usage.ru_stime)};
}

void PrintRate(const char* who, const std::optional<Timing>& t, long lines) {
  if (!t) {
    std::printf("%-26s failed\n", who);
    return;
  }
  std::printf("%-26s %9.2f ms %11.0f lines/s %9.2f ms %11.0f lines/s\n", who, t->wall * 1000.0,
              lines / t->wall, t->cpu * 1000.0, lines / t->cpu);
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  std::string pattern = (fs::temp_directory_path() / "pelmora-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  fs::path work = pattern;
  fs::path home = fs::current_path();
  fs::current_path(work);  // the link writes output.kdbg into the current folder

  std::string text = bench::GenerateProgram(options.functions);
  long lines = bench::CountLines(text);
  const std::string source = (work / "program.c").string();
  const std::string image = (work / "program.kobj").string();
  std::ofstream(source, std::ios::binary) << text;

  std::printf("program: %d functions, %ld lines, %zu bytes\n", options.functions, lines,
              text.size());
  std::fflush(stdout);
  const std::string empty = (work / "empty.c").string();
  std::ofstream(empty, std::ios::binary).flush();
  std::vector<std::optional<Timing>> best = BestTimes(
      options.runs,
      {[&] { return BuildWithTolvane(source, image); },
       [&] {
         return RunProgram({options.tcc, "-c", source, "-o", (work / "program.o").string()});
       },
       [&] {
         return RunProgram({options.tcc, "-c", empty, "-o", (work / "empty.o").string()});
       }});
  const std::optional<Timing>& ours = best[0];
  const std::optional<Timing>& tcc = best[1];
  const std::optional<Timing>& tccStart = best[2];
  std::error_code ignored;
  if (ours)
    std::printf("program image: %ju bytes\n",
                static_cast<uintmax_t>(fs::file_size(image, ignored)));
  // Start-up is taken off processor time only: the difference of two best
  // wall-clock times on a busy machine says little.
  std::optional<double> tccCompileCpu;
  if (tcc && tccStart && tcc->cpu > tccStart->cpu) tccCompileCpu = tcc->cpu - tccStart->cpu;

  std::string title = "best of " + std::to_string(options.runs) + " runs";
  std::printf("%-26s %-32s %s\n", title.c_str(), "wall-clock", "processor (user + system)");
  PrintRate("Tolvane (compile + link)", ours, lines);
  PrintRate("tcc -c", tcc, lines);
  if (tccCompileCpu)
    std::printf("%-26s %32s %9.2f ms %11.0f lines/s\n", "tcc -c without start-up", "",
                *tccCompileCpu * 1000.0, lines / *tccCompileCpu);
  if (ours && tcc)
    std::printf("Tolvane's rate / tcc's: %.2f wall-clock, %.2f processor (target: at least 0.50)\n",
                tcc->wall / ours->wall, tcc->cpu / ours->cpu);
  if (ours && tccCompileCpu)
    std::printf("Tolvane's rate / tcc's without its start-up: %.2f processor\n",
                *tccCompileCpu / ours->cpu);
  if (!ours) std::printf("the compiler failed on the generated program (diagnostics above)\n");
  if (!tcc) std::printf("tcc failed or was not found (%s)\n", options.tcc.c_str());

  fs::current_path(home);
  if (!options.keep.empty())
    fs::copy_file(source, fs::path(options.keep) / "program.c",
                  fs::copy_options::overwrite_existing, ignored);
  fs::remove_all(work, ignored);
  return ours ? 0 : 1;
}
