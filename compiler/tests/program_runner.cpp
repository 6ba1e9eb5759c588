/*
 * Compiles and links C sources inside the test process, then runs the resulting image in a
 * simulator started as a child process. CompileAndRun chains the steps: BuildProgram yields the
 * image, FlashImage places it in a larger block, RunSimulator returns the raw output and
 * ProgramOutput cuts out the program's part; a failed build returns its diagnostics instead. Each
 * build and each run uses its own temporary folder, so results are read into memory before that
 * folder goes. A build changes the current folder and stderr of the whole process, so builds must
 * not overlap.
 */
#include "compiler/tests/program_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "compiler/exports.h"
#include "test_support/current_folder.h"
#include "test_support/scratch_folder.h"
#include "test_support/stderr_capture.h"
#include "test_support/child_process.h"

// POSIX leaves this declaration to the program; it hands the test's environment on to the
// simulator.
extern char** environ;

namespace testing_support {
namespace fs = std::filesystem;

namespace {

// A private work folder, removed when the object dies; throws when none can
// be made.
class WorkFolder {
 public:
  WorkFolder() {
    if (scratch_.Path().empty()) throw std::runtime_error("no private work folder");
  }
  fs::path path() const { return scratch_.Path(); }

 private:
  pelmora::test::ScratchFolder scratch_;
};

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::vector<unsigned char> ReadBytes(const fs::path& path) {
  const std::string bytes = pelmora::test::ReadWholeFile(path.string());
  return {bytes.begin(), bytes.end()};
}

std::string ToolchainPath(const std::string& name) {
  return std::string(PELMORA_TOOLCHAIN_DIR) + "/" + name;
}

// The library declarations as the preprocessor would deliver them: the header
// without its preprocessor lines (guard, NULL), which the compiler does not read.
std::string LibraryDeclarations() {
  // A line is dropped only if # is its very first character, since rfind with position 0 looks
  // nowhere else. Its line end stays, so the other lines keep their numbers.
  std::istringstream header(ReadTextFile(ToolchainPath("include/sys/vm_stdinc.h")));
  std::string out, line;
  while (std::getline(header, line)) out += (line.rfind('#', 0) == 0 ? "" : line) + "\n";
  return out;
}

}  // namespace

bool BuildResult::ok() const {
  // BuildProgram stops at the first file that fails, so a nonzero entry is the last one and later
  // files have none.
  for (int r : fileResults)
    if (r != 0) return false;
  return linkResult == 0 && !image.empty();
}

std::string ReadTextFile(const std::string& path) { return pelmora::test::ReadWholeFile(path); }

BuildResult BuildProgram(const std::vector<std::string>& sources, bool withRuntime) {
  WorkFolder work;
  BuildResult result;
  std::vector<std::string> files;
  // The runtime is compiled first and without the prelude. It takes index 0, so the first test
  // source becomes source1.c and fileResults[1].
  if (withRuntime) files.push_back(ReadTextFile(ToolchainPath("lib/crt.c")));
  const std::string prelude = withRuntime ? LibraryDeclarations() : "";
  for (const std::string& s : sources) files.push_back(prelude + s);

  pelmora::test::StderrCapture capture((work.path() / "stderr.txt").string());
  {
    // The compiler is given no path for output.kdbg, which is looked for in the work folder below,
    // so that folder has to be current during the build.
    pelmora::test::CurrentFolder here(work.path());
    Compile_Init(1);
    bool failed = false;
    for (size_t i = 0; i < files.size() && !failed; ++i) {
      fs::path file = work.path() / ("source" + std::to_string(i) + ".c");
      WriteFile(file, files[i]);
      int r = Compile_File(file.c_str());
      result.fileResults.push_back(r);
      failed = r != 0;
    }
    if (!failed) {
      Merge_Start();
      result.linkResult = Merge_Link((work.path() / "program.kobj").c_str());
    }
    Compile_Exit();
  }
  // Finish comes after Compile_Exit, so messages from every stage are included.
  result.diagnostics = capture.Finish();
  if (fs::exists(work.path() / "program.kobj"))
    result.image = ReadBytes(work.path() / "program.kobj");
  if (fs::exists(work.path() / "output.kdbg"))
    result.debugLines = ReadTextFile((work.path() / "output.kdbg").string());
  return result;
}

std::vector<unsigned char> FlashImage(const std::vector<unsigned char>& image) {
  constexpr size_t kProgramOffset = 0x20000;
  // The image starts at index 0x20000 (131072) with 0xFF before it: 16 image bytes give a block of
  // 131088.
  std::vector<unsigned char> flash(kProgramOffset + image.size(), 0xFF);
  std::copy(image.begin(), image.end(), flash.begin() + kProgramOffset);
  return flash;
}

std::string RunSimulator(const std::vector<unsigned char>& flash, const std::string& input) {
  WorkFolder work;
  fs::path bin = work.path() / "program.bin";
  WriteFile(bin, std::string(flash.begin(), flash.end()));
  fs::path in = work.path() / "stdin.txt", out = work.path() / "stdout.txt";
  WriteFile(in, input);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order added. Standard input is a file even for
  // empty input, so the program meets its end and does not wait for a terminal.
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, work.path().c_str());
  std::string drovin = ToolchainPath("Drovin");
  std::vector<char*> argv = {drovin.data(), const_cast<char*>(bin.c_str()), nullptr};
  pid_t pid = 0;
  // Returns the error number itself and, unlike posix_spawnp, does not search PATH.
  int rc = posix_spawn(&pid, drovin.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + drovin);
  int status = 0;
  // The output file is complete only once the child has ended, so the wait comes before the read.
  waitpid(pid, &status, 0);
  return ReadTextFile(out.string());
}

std::string ProgramOutput(const std::string& simulatorOutput) {
  // The running banner, then the blank line the machine prints as it starts.
  const std::string start = "-- running...\n\n\n", end = "\n-- execution end!";
  // Without the banner the whole text is returned, so a failed start stays visible; without the
  // end mark everything after the banner is. The newline before the end mark belongs to the mark:
  // "hi\n\n-- execution end!" gives "hi\n".
  size_t a = simulatorOutput.find(start);
  if (a == std::string::npos) return simulatorOutput;
  a += start.size();
  size_t b = simulatorOutput.find(end, a);
  return simulatorOutput.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

std::string CompileAndRun(const std::vector<std::string>& sources, const std::string& input) {
  BuildResult build = BuildProgram(sources);
  if (!build.ok()) return "BUILD FAILED:\n" + build.diagnostics;
  return ProgramOutput(RunSimulator(FlashImage(build.image), input));
}

}  // namespace testing_support
