#include "driver/build_sequence.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compiler/exports.h"
#include "driver/build_files.h"
#include "driver/driver_paths.h"
#include "driver/interruption.h"
#include "driver/own_temp_folder.h"
#include "driver/resource_modules.h"
#include "driver/staged_outputs.h"
#include "platform/user_files.h"
#include "platform/win_compat.h"
#include "preprocessor/embrith.h"
#include "resbuilder/resdata.h"

namespace driver {

namespace {

// The compiler's debug lines, in the current folder.
constexpr char kDebugLineFile[] = "output.kdbg";

// The build's temporary files. The compiler ends the process on input it
// cannot read; the files left are then deleted on the way out.
std::vector<std::string> pendingTempFiles;

void DeletePendingTempFiles() {
  for (const std::string& path : pendingTempFiles) std::remove(path.c_str());
  pendingTempFiles.clear();
}

// Deletes one temporary file of the build.
void Discard(const std::string& path) {
  std::remove(path.c_str());
  std::erase(pendingTempFiles, path);
}

std::string NewTempFile() {
  std::string path = MakeTempFile(kPreprocessedPrefix);
  if (path.empty())
    std::fprintf(stderr, "cannot create a temporary file in %s\n", UsersTempFolder().c_str());
  else
    pendingTempFiles.push_back(path);
  return path;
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
// text is not kept: it would land in the toolkit folder. A dependency scan
// (-L) keeps no text: a file of that name stays as it was.
bool KeepsText(const DriverSettings& settings, int index) {
  return settings.keepPreprocessed && !settings.dependencyMode && index >= settings.firstUserFile;
}

// Whether the build links when every input compiles.
bool Links(const DriverSettings& settings) {
  return !settings.compileOnly && !settings.dependencyMode &&
         settings.inputs.Count() > settings.firstUserFile;
}

// A device or a pipe as an input could be read without end; the build is
// refused before anything reads it. A name that does not exist passes: the
// preprocessor reports it. False after the message.
bool InputsAreRegularFiles(const DriverSettings& settings) {
  std::vector<std::string> names(settings.resourceFiles);
  for (int i = 0; i < settings.inputs.Count(); ++i) names.push_back(settings.inputs.File(i));
  for (const std::string& name : names) {
    struct stat info;
    if (stat(name.c_str(), &info) != 0 || S_ISREG(info.st_mode)) continue;
    std::fprintf(stderr, "Cannot read '%s': it is not a regular file\n", name.c_str());
    return false;
  }
  return true;
}

// The outputs are static: a compiler that ends the process leaves none.
StagedOutputs& Outputs() {
  static StagedOutputs outputs;
  return outputs;
}

// The flash image's files are named after the object file: a device or a
// descriptor cannot name them (/dev/stdout would give /dev/stdout.bin). False
// after the message.
bool OutputNamesTheImage(const DriverSettings& settings) {
  if (!Links(settings) || !Outputs().NamesDeviceOrDescriptor(settings.outputPath)) return true;
  std::fprintf(stderr,
               "Cannot write the object file '%s': it is a device or a descriptor, and the flash "
               "image's .bin and .hex are named after it\n",
               settings.outputPath.c_str());
  return false;
}

// The files the build reads and writes, as far as they are known before it
// starts.
BuildFiles KnownFiles(const DriverSettings& settings) {
  BuildFiles files;
  for (int i = 0; i < settings.inputs.Count(); ++i)
    files.Add(settings.inputs.File(i), FileRole::kInput);
  for (const std::string& response : settings.responseFiles)
    files.Add(response, FileRole::kResponseFile);
  for (const std::string& resource : settings.resourceFiles)
    files.Add(resource, FileRole::kResource);
  for (const std::string& data : ResourceDataFiles(settings.resourceFiles))
    files.Add(data, FileRole::kResource);
  if (!settings.forcedHeader.empty()) files.Add(settings.forcedHeader, FileRole::kHeader);
  for (int i = 0; i < settings.inputs.Count(); ++i)
    if (KeepsText(settings, i))
      files.Add(ChangeExtension(settings.inputs.File(i), ".i"), FileRole::kKeptText,
                settings.inputs.File(i));
  if (settings.dependencyMode) files.Add(settings.dependencyList, FileRole::kDependencyList);
  if (!settings.compileOnly && !settings.dependencyMode)
    files.Add(kDebugLineFile, FileRole::kDebugLines);
  if (Links(settings)) {
    const std::string base = ChangeExtension(settings.outputPath, "");
    files.Add(settings.outputPath, FileRole::kObject);
    files.Add(base + ".bin", FileRole::kFlashImage);
    files.Add(base + ".hex", FileRole::kHexFile);
  }
  return files;
}

// One build's files, its staged outputs, and the dependency list that names
// the files its preprocessing read.
struct Build {
  DriverSettings& settings;
  BuildFiles files;
  std::string readList;  // empty: what the preprocessing read is not needed
  size_t filesRead = 0;  // the names of the list already in `files`
  bool refused = false;  // an output would have landed on another file
};

// Whether an output may be written by the rule for shared folders: resolved
// once, for the whole build.
bool MayWriteOutput(const std::string& path, std::string& why) {
  return Outputs().Resolve(path, why);
}

// Ends an interrupted build: its temporary files go, nothing is put in
// place, and the process ends by the signal. `workBase`: the resource
// builder's work files.
void StopIfInterrupted(const std::string& workBase = "") {
  if (!Interrupted()) return;
  Outputs().Discard();
  DeleteWorkFiles(workBase);
  DeletePendingTempFiles();
  RemoveOwnTempFolder();
  EndByTheSignal();
}

// The dependency list that tells which files the preprocessing read, when
// outputs are written after it (the -L list among them): a temporary one.
std::string ListOfFilesRead(const DriverSettings& settings) {
  if (!settings.dependencyMode && !settings.keepPreprocessed && !Links(settings)) return "";
  std::string list = NewTempFile();
  if (!list.empty()) Preprocess_Option(kPreprocessDependencyList, list.c_str());
  return list;
}

// Adds the files the preprocessing read so far and checks again that no
// output lands on any of them. False after the message.
bool FilesReadAreSpared(Build& build) {
  if (build.refused) return false;
  if (build.readList.empty()) return true;
  std::vector<std::string> names = DependencyListFiles(build.readList);
  for (size_t i = build.filesRead; i < names.size(); ++i)
    build.files.Add(names[i], FileRole::kHeader);
  build.filesRead = std::max(build.filesRead, names.size());
  build.refused = !build.files.NoneOverwritten(MayWriteOutput);
  return !build.refused;
}

// Stages the preprocessor's text (a preprocessed source, the dependency
// list) for the file kept for it, to be put in place at the end. False
// after the message.
bool StageText(const std::string& preprocessed, const std::string& kept) {
  std::string text;
  if (!pelmora::ReadFileWhole(preprocessed, text)) {
    std::fprintf(stderr, "preprocessor: cannot write '%s': %s\n", kept.c_str(),
                 std::strerror(errno));
    return false;
  }
  if (Outputs().Stage(kept, OutputKind::kPreprocessed).empty() || !Outputs().Write(kept, text))
    return false;
  Outputs().Ready(kept);
  return true;
}

// With -p: the text is staged for its kept file, which is put in place when
// the build ends unrefused. A failed preprocessing leaves the kept file as it
// was. The errors it adds.
int KeepText(const std::string& input, const std::string& preprocessed, int errors) {
  if (errors != 0) return errors;
  return StageText(preprocessed, ChangeExtension(input, ".i")) ? 0 : 1;
}

// A source that is not there is told by the driver, as it names it.
bool InputIsThere(const std::string& input) {
  struct stat info;
  if (stat(input.c_str(), &info) == 0) return true;
  std::fprintf(stderr, "Cannot read '%s': %s\n", input.c_str(), std::strerror(errno));
  return false;
}

// Preprocesses and compiles one input. The errors it adds to the total;
// `stop` is set when the compiler failed or the build was refused, so that
// later inputs are skipped.
long BuildInput(Build& build, int index, bool& stop) {
  const DriverSettings& settings = build.settings;
  const std::string input = settings.inputs.File(index);
  const bool keep = KeepsText(settings, index);
  const std::string preprocessed = NewTempFile();
  if (preprocessed.empty()) return 1;
  Progress(settings, "-- preprocessing: '%s'\n", input.c_str());
  int e = InputIsThere(input) ? Preprocess_File(input.c_str(), preprocessed.c_str()) : 1;
  if (e < 0) e = 1;
  StopIfInterrupted();
  Progress(settings, "\n-- preprocessing end (%d errors)!\n\n", e);
  // A text kept with -p stops the build at once when its input read a file
  // the build writes.
  if (keep && !FilesReadAreSpared(build)) {
    Discard(preprocessed);
    stop = true;
    return 1;
  }
  if (keep) e = KeepText(input, preprocessed, e);
  if (e != 0 || settings.dependencyMode) {
    Discard(preprocessed);
    return e;
  }
  const std::string shown = keep ? ChangeExtension(input, ".i") : preprocessed;
  Progress(settings, "-- compiling: '%s'...\n", shown.c_str());
  int c = Compile_File(preprocessed.c_str());
  Discard(preprocessed);
  StopIfInterrupted();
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

// After a link that stopped at a symbol not defined: when a resource module
// defines it, its declaration lacks 'far', and the user is told so.
void HintAtResourceSymbol(const DriverSettings& settings) {
  char name[pelmora::kMaxPath];
  if (settings.resourceFiles.empty() || !Merge_GetUndefinedSymbol(name, sizeof name)) return;
  const std::string module = ModuleDefining(settings.resourceFiles, name);
  if (!module.empty())
    std::fprintf(stderr,
                 "hint: '%s' is defined in the resource module '%s': declare it 'extern far'\n",
                 name, module.c_str());
}

// Links the program, places the resources and builds the flash image, into
// staged files that are ready to be put in place when it all succeeded. 1
// when any of it failed, else 0. A failed placement has said why; the link
// then does not run, since the far symbols would have no addresses.
int LinkStep(const DriverSettings& settings) {
  const std::string& output = settings.outputPath;
  Progress(settings, "-- linking: '%s'...\n", output.c_str());
  const std::string base = ChangeExtension(output, "");
  StagedOutputs& outputs = Outputs();
  const std::string object = outputs.Stage(output);
  const std::string debugLines = object.empty() ? "" : outputs.Stage(kDebugLineFile);
  const std::string image =
      debugLines.empty() ? "" : outputs.StageImage(base + ".bin", base + ".hex");
  if (image.empty()) {
    Progress(settings, "\n-- linkage end (%d errors)!\n\n", 1);
    return 1;
  }
  int symbols = 0;
  bool transferred = TransferOpenSymbols(symbols);
  // Without resource files or open symbols the resource builder places
  // nothing and writes nothing: no work folder is made for it.
  bool mayPlace = !settings.resourceFiles.empty() && symbols > 0;
  std::string work = mayPlace ? MakeWorkBase(kResourceWorkPrefix) : "";
  if (mayPlace && work.empty())
    std::fprintf(stderr, "cannot create a temporary folder in %s\n", UsersTempFolder().c_str());
  // The resource builder's work files are named after the image in its
  // messages: the ones it writes itself (the assembler text, the resource
  // data) by the image they go into, the tools' by the image's base.
  StagedOutputs::NamePairs workNames;
  if (!work.empty())
    workNames = {{work + ".mca", base + ".bin"}, {work + ".bin", base + ".bin"}, {work, base}};
  int placed =
      mayPlace && work.empty()
          ? -1
          : outputs.NamingUserFiles([&] { return ResData_Process(work.c_str()); }, workNames);
  if (placed > 0 && !TransferResourceAddresses(placed)) transferred = false;
  StopIfInterrupted(work);
  int linked = -1, built = -1;
  if (transferred && placed >= 0) {
    linked = outputs.NamingUserFiles(
        [&] { return Merge_LinkFiles(object.c_str(), debugLines.c_str()); });
    if (linked != 0) HintAtResourceSymbol(settings);
  }
  if (linked == 0) {
    std::string resources = placed > 0 ? work + ".bin" : "";
    built = outputs.NamingUserFiles(
        [&] {
          return ResData_Build(image.c_str(), object.c_str(), resources.c_str(),
                               Merge_GetVersion());
        },
        workNames);
  }
  DeleteWorkFiles(work);
  StopIfInterrupted();
  int result = (linked != 0 || built != 0) ? 1 : 0;
  if (result == 0)
    for (const std::string& path :
         {output, std::string(kDebugLineFile), base + ".bin", base + ".hex"})
      outputs.Ready(path);
  Progress(settings, "\n-- linkage end (%d errors)!\n\n", result);
  return result;
}

// Puts the staged outputs in place; a refused or interrupted build puts none.
// A signal that comes once the first output has changed is held: the build
// then ends as it would have. The error total afterwards.
long PublishOutputs(const Build& build, long total) {
  if (build.refused || Interrupted()) {
    Outputs().Discard();
    return build.refused ? 1 : total;
  }
  if (Outputs().Publish() == Placing::kFailed && total == 0) return 1;
  return total;
}

}  // namespace

long RunBuild(DriverSettings& settings) {
  // A build that links without -o names its image after the first user file.
  if (Links(settings) && settings.outputPath.empty())
    settings.outputPath = ChangeExtension(settings.inputs.File(settings.firstUserFile), ".kobj");
  Build build{settings, KnownFiles(settings), "", 0, false};
  if (!InputsAreRegularFiles(settings) || !OutputNamesTheImage(settings) ||
      !build.files.NoneOverwritten(MayWriteOutput)) {
    Preprocess_Exit();
    return 1;
  }
  UseOwnTempFolder();
  NoteInterruptions();
  std::atexit(DeletePendingTempFiles);
  build.readList = ListOfFilesRead(settings);
  long total = 0;
  if (!settings.dependencyMode) Compile_Init(settings.compileOnly ? 0 : 1);
  bool stop = false;
  for (int i = 0; i < settings.inputs.Count() && !stop; ++i) total += BuildInput(build, i, stop);
  Preprocess_Exit();
  StopIfInterrupted();
  // Nothing is put in place before every file the preprocessing read is
  // known not to be written over.
  if (FilesReadAreSpared(build)) {
    if (settings.dependencyMode) {
      if (total == 0 && !StageText(build.readList, settings.dependencyList)) total = 1;
    } else if (Links(settings) && total == 0) {
      total = LinkStep(settings);
    }
  }
  if (!settings.dependencyMode) Compile_Exit();
  total = PublishOutputs(build, total);
  DeletePendingTempFiles();
  StopIfInterrupted();
  return total;
}

}  // namespace driver
