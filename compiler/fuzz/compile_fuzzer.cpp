// Fuzz target for the compiler and linker library: every input is one
// preprocessed source file. It is compiled twice through the exported
// functions, as the driver calls them: once for a syntax check
// (Compile_Init(0), Compile_File, Compile_Exit) and once for a build
// (Compile_Init(1), Compile_File, and when the file compiled Merge_Start,
// Merge_GetNextSymbol / Merge_SetSymbolAddr for each far symbol, Merge_Link,
// Merge_GetVersion; Compile_Exit last).
//
// The library must report bad input and return. Findings are:
//  - a crash, a sanitizer report, an assertion of the reference-counted
//    pointers (abort), a hang (-timeout) or a memory blow-up (-rss_limit_mb);
//  - a memory leak (LeakSanitizer);
//  - an exit of the process during a run (libFuzzer reports "fuzz target
//    exited").
//
// Exits on purpose: the scanner ends the process with exit(1) and a message
// on standard output for input it cannot read at all: a file that begins with
// 0xEF but not with a whole UTF-8 byte order mark, and a token longer than
// 32767 characters. libFuzzer counts every exit as a finding and has no option
// to accept one, so inputs with a broken byte order mark are passed over here
// (returning -1 keeps them out of the corpus), and scripts/fuzz.sh keeps the
// inputs shorter than the longest token (-max_len=8192). Any other exit is a
// real finding (a scanner reading out of bounds, for one).
//
// Each fuzzing process has a private folder of its own (removed at exit) and
// works in it during a run: the link writes output.kdbg and the image into
// the current folder. Outside a run the
// current folder is the one the fuzzer started in, so libFuzzer's relative
// paths work; a crash inside a run leaves the current folder in the private
// one, so give -artifact_prefix as an absolute path (scripts/fuzz.sh does). The diagnostics go to a
// memory file, not to the terminal; set PELMORA_FUZZ_SHOW_DIAGNOSTICS=1 to see them (useful when
// replaying one input). Sanitizer reports go to the original standard error.
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "compiler/exports.h"
#include "platform/win_compat.h"
#include "test_support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kInputName = "input.c";
constexpr const char* kImageName = "program.kobj";
constexpr const char* kCheckFailed = "**CHECK FAILED**";

struct Harness {
  fs::path folder;       // private work folder, the current folder during a run
  int home = -1;         // the folder the fuzzer started in
  int realStderr = -1;   // standard error as the process got it
  int diagnostics = -1;  // memory file that receives the library's diagnostics
  bool showDiagnostics = false;
  fs::path checksFolder;  // where inputs that fail an internal check are kept
};

Harness g;

[[noreturn]] void SetupFailed(const char* what) {
  std::perror(what);
  std::abort();
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void WriteInput(const uint8_t* data, size_t size) {
  int fd = open(kInputName, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) SetupFailed("cannot write the input file");
  WriteAll(fd, reinterpret_cast<const char*>(data), size);
  close(fd);
}

// The scanner ends the process on a leading 0xEF that does not begin a whole
// byte order mark (EF BB BF).
bool HasBrokenByteOrderMark(const uint8_t* data, size_t size) {
  if (size == 0 || data[0] != 0xEF) return false;
  return size < 3 || data[1] != 0xBB || data[2] != 0xBF;
}

// Sends the library's standard error into the memory file while alive.
class CaptureDiagnostics {
 public:
  CaptureDiagnostics() {
    std::fflush(stderr);
    if (ftruncate(g.diagnostics, 0) != 0) SetupFailed("ftruncate");
    lseek(g.diagnostics, 0, SEEK_SET);
    saved_ = dup(2);
    dup2(g.diagnostics, 2);
  }
  ~CaptureDiagnostics() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
  }

 private:
  int saved_ = -1;
};

// Makes the private folder the current one while alive.
class InWorkFolder {
 public:
  InWorkFolder() {
    if (chdir(g.folder.c_str()) != 0) SetupFailed("chdir");
  }
  ~InWorkFolder() {
    if (fchdir(g.home) != 0) SetupFailed("fchdir");
  }
};

std::string CapturedDiagnostics() {
  std::string text;
  char chunk[4096];
  off_t at = 0;
  for (ssize_t n; (n = pread(g.diagnostics, chunk, sizeof chunk, at)) > 0; at += n)
    text.append(chunk, n);
  return text;
}

// The place of a failed internal check in the diagnostics: the routine and
// line of its "at (line) routine" line, as "routine-line"; empty when none.
std::string FailedCheckPlace(const std::string& text) {
  size_t check = text.find(kCheckFailed);
  if (check == std::string::npos) return "";
  size_t at = text.find("\nat (", check);
  if (at == std::string::npos) return "";
  at += 5;
  size_t close = text.find(") ", at);
  size_t end = text.find('\n', at);
  if (close == std::string::npos || end == std::string::npos || close > end) return "";
  std::string line = text.substr(at, close - at), routine = text.substr(close + 2, end - close - 2);
  for (char& c : routine)
    if (c == ':') c = '_';
  return routine + "-" + line;
}

// Keeps the first input that fails each internal check.
void KeepCheckInput(const std::string& place, const uint8_t* data, size_t size) {
  fs::path file = g.checksFolder / ("check-" + place);
  std::error_code ignored;
  if (fs::exists(file, ignored)) return;
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return;
  WriteAll(fd, reinterpret_cast<const char*>(data), size);
  close(fd);
}

// Gives each far symbol an address in the resource area, as the resource
// builder would, so that the link fills far references too.
void PlaceFarSymbols() {
  char name[pelmora::kMaxPath];
  int address = 0x30000;
  while (Merge_GetNextSymbol(name, sizeof name) == 1) {
    Merge_SetSymbolAddr(name, address);
    address += 0x10;
  }
}

void SyntaxCheck() {
  if (Compile_Init(0) != 0) return;
  Compile_File(kInputName);
  Compile_Exit();
}

void Build() {
  if (Compile_Init(1) != 0) return;
  if (Compile_File(kInputName) == 0 && Merge_Start() >= 0) {
    PlaceFarSymbols();
    Merge_Link(kImageName);
    Merge_GetVersion();
  }
  Compile_Exit();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const pelmora::test::ScratchFolder folder;  // removed at exit
  if (folder.Path().empty()) SetupFailed("private folder");
  g.folder = folder.Path();
  g.home = open(".", O_RDONLY | O_DIRECTORY);
  if (g.home < 0) SetupFailed("open .");

  g.realStderr = dup(2);
  if (g.realStderr < 0) SetupFailed("dup");
  __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(g.realStderr)));
  g.diagnostics = memfd_create("pelmora-fuzz-diagnostics", 0);
  if (g.diagnostics < 0) SetupFailed("memfd_create");

  const char* show = std::getenv("PELMORA_FUZZ_SHOW_DIAGNOSTICS");
  g.showDiagnostics = show && *show && std::strcmp(show, "0") != 0;
  const char* checks = std::getenv("PELMORA_FUZZ_CHECKS_DIR");
  if (checks && *checks) g.checksFolder = fs::absolute(checks);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (HasBrokenByteOrderMark(data, size)) return -1;
  {
    InWorkFolder here;
    WriteInput(data, size);
    CaptureDiagnostics capture;
    SyntaxCheck();
    Build();
  }
  if (!g.showDiagnostics && g.checksFolder.empty()) return 0;
  std::string text = CapturedDiagnostics();
  if (g.showDiagnostics) WriteAll(g.realStderr, text.data(), text.size());
  if (!g.checksFolder.empty()) {
    std::string place = FailedCheckPlace(text);
    if (!place.empty()) KeepCheckInput(place, data, size);
  }
  return 0;
}
