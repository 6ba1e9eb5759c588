// Compile-speed benchmark: lines compiled and linked per second on a large
// generated program, beside tcc compiling the same source to an object file.
// Prints figures; it is not a test.
//
//   compile_bench [--functions N] [--runs N] [--tcc PATH] [--keep FOLDER]
//
// Each side gets the same source on the same machine; the best of the runs
// counts (after one warm-up run each). The compiler is called through its
// exported functions as the driver calls them (Compile_Init in link mode,
// Compile_File, Merge_Start, Merge_Link, Compile_Exit), so the time includes
// writing the program image and output.kdbg. tcc runs as a child process
// ("tcc -c source.c -o source.o"), so its time includes starting a process
// and its own preprocessing (the source has no preprocessor lines); its rate
// is also shown without the start-up, measured as the time of compiling an
// empty file.
//
// The program image holds at most 65520 bytes of code, so the default program
// (170 functions, about 4600 lines) is about as large as a program can be.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
  std::fprintf(stderr, "usage: compile_bench [--functions N] [--runs N] [--tcc PATH] [--keep FOLDER]\n");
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

// The best time of `runs` calls after one warm-up call, in seconds; nullopt
// when a call fails.
std::optional<double> BestTime(int runs, const std::function<bool()>& once) {
  if (!once()) return std::nullopt;
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    if (!once()) return std::nullopt;
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// One build through the exported functions in the current folder.
bool BuildWithTolvane(const std::string& source, const std::string& image) {
  if (Compile_Init(1) != 0) return false;
  bool ok = Compile_File(source.c_str()) == 0 && Merge_Start() >= 0 && Merge_Link(image.c_str()) == 0;
  Compile_Exit();
  return ok;
}

// Runs a program with an argv; true when it exited with 0.
bool RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void PrintRate(const char* who, const std::optional<double>& seconds, long lines, int runs) {
  if (!seconds) {
    std::printf("%-28s failed\n", who);
    return;
  }
  std::printf("%-28s best %8.2f ms of %d runs  %10.0f lines/s\n", who, *seconds * 1000.0, runs,
              lines / *seconds);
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

  std::printf("program: %d functions, %ld lines, %zu bytes\n", options.functions, lines, text.size());
  std::fflush(stdout);
  std::optional<double> ours = BestTime(options.runs, [&] { return BuildWithTolvane(source, image); });
  std::error_code ignored;
  if (ours) std::printf("program image: %ju bytes\n", static_cast<uintmax_t>(fs::file_size(image, ignored)));
  std::optional<double> tcc = BestTime(options.runs, [&] {
    return RunProgram({options.tcc, "-c", source, "-o", (work / "program.o").string()});
  });
  const std::string empty = (work / "empty.c").string();
  std::ofstream(empty, std::ios::binary).flush();
  std::optional<double> tccStart = BestTime(options.runs, [&] {
    return RunProgram({options.tcc, "-c", empty, "-o", (work / "empty.o").string()});
  });
  std::optional<double> tccCompile;
  if (tcc && tccStart && *tcc > *tccStart) tccCompile = *tcc - *tccStart;

  PrintRate("Tolvane (compile + link)", ours, lines, options.runs);
  PrintRate("tcc -c", tcc, lines, options.runs);
  PrintRate("tcc -c without start-up", tccCompile, lines, options.runs);
  if (ours && tcc) std::printf("Tolvane's rate is %.2f times tcc's (target: at least 0.50)\n", *tcc / *ours);
  if (ours && tccCompile)
    std::printf("Tolvane's rate is %.2f times tcc's without its start-up\n", *tccCompile / *ours);
  if (!ours) std::printf("the compiler failed on the generated program (diagnostics above)\n");
  if (!tcc) std::printf("tcc failed or was not found (%s)\n", options.tcc.c_str());

  fs::current_path(home);
  if (!options.keep.empty()) fs::copy_file(source, fs::path(options.keep) / "program.c",
                                           fs::copy_options::overwrite_existing, ignored);
  fs::remove_all(work, ignored);
  return ours ? 0 : 1;
}
