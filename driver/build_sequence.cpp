#include "driver/build_sequence.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "compiler/exports.h"
#include "driver/driver_paths.h"
#include "platform/temp_folder.h"
#include "platform/win_compat.h"
#include "preprocessor/embrith.h"
#include "resbuilder/resdata.h"

namespace driver {

namespace {

// The temporary preprocessed file being compiled. The compiler ends the
// process on input it cannot read; the file is then deleted on the way out.
std::string pendingTempFile;

void DeletePendingTempFile() {
  if (!pendingTempFile.empty()) std::remove(pendingTempFile.c_str());
}

// A progress line on standard output with -v; flushed so that it keeps its
// place among the diagnostics on standard error.
void Progress(const DriverSettings& settings, const char* format, ...) {
  if (!settings.verboseMode) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fflush(stdout);
}

// With -p the text of each user file is kept beside it. The run-time source's
// text is not kept: it would land in the toolkit folder.
bool KeepsText(const DriverSettings& settings, int index) {
  return settings.keepPreprocessed && index >= settings.firstUserFile;
}

// With -p, a kept text that would land on an input of the same run would
// destroy it; the build is then refused before anything is written. False
// after the message.
bool KeptTextsSpareTheInputs(const DriverSettings& settings) {
  for (int i = settings.firstUserFile; i < settings.inputs.Count(); ++i) {
    if (!KeepsText(settings, i)) continue;
    std::string kept = ChangeExtension(settings.inputs.File(i), ".i");
    for (int j = 0; j < settings.inputs.Count(); ++j) {
      if (!SameFile(kept, settings.inputs.File(j))) continue;
      std::fprintf(stderr,
                   "Cannot keep the preprocessed text of '%s': '%s' is an input of this build\n",
                   settings.inputs.File(i), settings.inputs.File(j));
      return false;
    }
  }
  return true;
}

std::string PreprocessedPath(const DriverSettings& settings, int index) {
  if (KeepsText(settings, index)) return ChangeExtension(settings.inputs.File(index), ".i");
  std::string path = MakeTempFile("kpp");
  pendingTempFile = path;
  if (path.empty())
    std::fprintf(stderr, "cannot create a temporary file in %s\n", pelmora::TempFolder().c_str());
  return path;
}

// Preprocesses and compiles one input. The errors it adds to the total;
// `stop` is set when the compiler failed, so that later inputs are skipped.
long BuildInput(const DriverSettings& settings, int index, bool& stop) {
  const std::string input = settings.inputs.File(index);
  bool keep = KeepsText(settings, index);
  std::string preprocessed = PreprocessedPath(settings, index);
  if (preprocessed.empty()) return 1;
  Progress(settings, "-- preprocessing: '%s'\n", input.c_str());
  int e = Preprocess_File(input.c_str(), preprocessed.c_str());
  if (e < 0) e = 1;
  Progress(settings, "\n-- preprocessing end (%d errors)!\n\n", e);
  if (e != 0 || settings.dependencyMode) {
    if (!keep || settings.dependencyMode) std::remove(preprocessed.c_str());
    pendingTempFile.clear();
    return e;
  }
  Progress(settings, "-- compiling: '%s'...\n", preprocessed.c_str());
  int c = Compile_File(preprocessed.c_str());
  if (!keep) std::remove(preprocessed.c_str());
  pendingTempFile.clear();
  if (c < 0) c = 1;
  Progress(settings, "\n-- compilation end (%d errors)!\n\n", c);
  stop = c != 0;
  return c;
}

// Hands the linker's open far symbols to the resource builder, counting them
// in `count`. False when the hand-over stopped early.
bool TransferOpenSymbols(int& count) {
  count = 0;
  for (int n = Merge_Start(); n > 0; --n) {
    char name[pelmora::kMaxPath];
    if (!Merge_GetNextSymbol(name, sizeof name) || !ResData_AddSymbol(name)) return false;
    ++count;
  }
  return true;
}

// Hands the placed resource addresses to the linker. False when it stopped early.
bool TransferResourceAddresses(int count) {
  for (int i = 0; i < count; ++i) {
    const char* name = nullptr;
    int address = -1;
    if (!ResData_GetNextSymbol(&name, &address) || !Merge_SetSymbolAddr(name, address))
      return false;
  }
  return true;
}

// Links the program, places the resources and builds the flash image. 1 when
// any of it failed, else 0.
int LinkStep(DriverSettings& settings) {
  if (settings.outputPath.empty())
    settings.outputPath = ChangeExtension(settings.inputs.File(settings.firstUserFile), ".kobj");
  const std::string& output = settings.outputPath;
  Progress(settings, "-- linking: '%s'...\n", output.c_str());
  int symbols = 0;
  bool transferred = TransferOpenSymbols(symbols);
  // Without resource files or open symbols the resource builder places
  // nothing and writes nothing: no work folder is made for it.
  bool mayPlace = settings.resourceFiles > 0 && symbols > 0;
  std::string base = mayPlace ? MakeWorkBase("krc") : "";
  if (mayPlace && base.empty())
    std::fprintf(stderr, "cannot create a temporary folder in %s\n", pelmora::TempFolder().c_str());
  int placed = mayPlace && base.empty() ? 0 : ResData_Process(base.c_str());
  if (placed <= 0) {
    DeleteWorkFiles(base);
    base.clear();
  } else if (!TransferResourceAddresses(placed)) {
    transferred = false;
  }
  int linked = Merge_Link(output.c_str());
  int built = 0;
  if (linked == 0) {
    std::string resources = base.empty() ? "" : base + ".bin";
    built = ResData_Build(ChangeExtension(output, "").c_str(), output.c_str(), resources.c_str(),
                          Merge_GetVersion());
    if (transferred) DeleteWorkFiles(base);
  }
  int result = (!transferred || linked != 0 || built != 0) ? 1 : 0;
  Progress(settings, "\n-- linkage end (%d errors)!\n\n", result);
  return result;
}

}  // namespace

long RunBuild(DriverSettings& settings) {
  if (!KeptTextsSpareTheInputs(settings)) {
    Preprocess_Exit();
    return 1;
  }
  std::atexit(DeletePendingTempFile);
  long total = 0;
  if (!settings.dependencyMode) Compile_Init(settings.compileOnly ? 0 : 1);
  bool stop = false;
  for (int i = 0; i < settings.inputs.Count() && !stop; ++i) total += BuildInput(settings, i, stop);
  Preprocess_Exit();
  if (settings.dependencyMode) return total;
  bool hasUserFile = settings.inputs.Count() > settings.firstUserFile;
  if (!settings.compileOnly && hasUserFile && total == 0) total = LinkStep(settings);
  Compile_Exit();
  return total;
}

}  // namespace driver
