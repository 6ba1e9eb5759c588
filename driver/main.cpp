// Keelo: the toolchain's command-line front end. Expands response files,
// parses the options and input patterns, and runs the build; the exit code is
// the error total, or a negative code for a bad command line.
#include <cstdio>

#include "driver/build_sequence.h"
#include "driver/driver_options.h"
#include "driver/driver_paths.h"
#include "driver/interruption.h"
#include "driver/response_file.h"
#include "platform/caller_descriptors.h"
#include "platform/text.h"
#include "preprocessor/embrith.h"
#include "resbuilder/resdata.h"

namespace driver {
namespace {

constexpr int kBadResponseFile = -106;
constexpr int kBadOption = -192;
constexpr int kBadInputs = -233;

// Applies one parsed option. False for the help option: the usage text is
// printed and the driver ends.
bool ApplyOption(const COptionParser& parser, DriverSettings& settings) {
  const char* argument = parser.Argument();
  switch (parser.Id()) {
    case kOptHelp: std::fputs(kDriverUsage, stdout); return false;
    case kOptVerbose: settings.verboseMode = true; break;
    case kOptCompileOnly: settings.compileOnly = true; break;
    case kOptKeep: settings.keepPreprocessed = true; break;
    case kOptOutput: settings.outputPath = argument; break;
    case kOptInclude: Preprocess_Option(kPreprocessInclude, argument); break;
    case kOptDefine: Preprocess_Option(kPreprocessDefine, argument); break;
    case kOptUndefine: Preprocess_Option(kPreprocessUndefine, argument); break;
    case kOptDependencies:  // written whole once the build is found sound
      settings.dependencyMode = true;
      settings.dependencyList = argument;
      break;
    case kOptResource:
      ResData_AddFile(argument);
      settings.resourceFiles.push_back(argument);
      break;
    default: break;  // -nostdinc: accepted, no effect
  }
  return true;
}

// The toolkit's include folder and forced header, and the run-time source as
// the first input of a build.
void AddToolkitFiles(DriverSettings& settings) {
  std::string folder = ExecutableFolder();
  if (folder.empty()) return;
  Preprocess_Option(kPreprocessSystemInclude, (folder + "include").c_str());
  settings.forcedHeader = folder + "include/sys/vm_stdinc.h";
  Preprocess_Option(kPreprocessForcedHeader, settings.forcedHeader.c_str());
  if (settings.compileOnly || settings.dependencyMode) return;
  settings.inputs.AddName((folder + "lib/crt.c").c_str());
  settings.firstUserFile = settings.inputs.Count();
}

int Run(int argc, char** argv) {
  ArgumentList list;
  int bad = ExpandResponseFiles(argc, argv, list);
  if (bad >= 0) {
    std::fprintf(stderr, "Invalid response file: %s\n", argv[bad]);
    return kBadResponseFile;
  }
  COptionParser parser;
  parser.Init(list.Count(), list.Vector(), DriverOptionTable, kDriverParserFlags);
  parser.SetLiteralWords(&list.literal);
  Preprocess_Init();
  ResData_Init();
  DriverSettings settings;
  settings.responseFiles = list.filesRead;
  while (parser.Next()) {
    if (parser.Error() != 0) {
      std::fprintf(stderr, "Invalid argument: %s\n", parser.Text());
      Preprocess_Exit();
      return kBadOption;
    }
    if (!ApplyOption(parser, settings)) return 0;
  }
  AddToolkitFiles(settings);
  for (int i = parser.FileIndex(); i < list.Count(); ++i) {
    const char* word = list.args[i];
    const int found =
        list.IsLiteral(word) ? settings.inputs.AddName(word) : settings.inputs.Add(word);
    if (found != kGlobOk) {
      if (found == kGlobNameTooLong)
        std::fprintf(stderr, "Cannot expand '%s': name too long\n", word);
      std::fprintf(stderr, "Error enumerating input files\n");
      Preprocess_Exit();
      return kBadInputs;
    }
  }
  long total = RunBuild(settings);
  if (settings.verboseMode) {
    std::printf("\n-- build end (%ld errors)!\n\n", total);
    std::fflush(stdout);
  }
  return pelmora::ErrorCountStatus(total);
}

}  // namespace
}  // namespace driver

int main(int argc, char** argv) {
  // Before the build opens anything of its own.
  pelmora::NoteCallersDescriptors();
  driver::IgnoreBrokenPipes();
  return pelmora::ExitStatus(driver::Run(argc, argv));
}
