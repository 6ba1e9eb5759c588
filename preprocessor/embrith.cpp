// The exported functions of the preprocessor library and the settings they
// keep between calls.
#include "preprocessor/embrith.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/regular_file.h"
#include "platform/temp_folder.h"
#include "platform/user_files.h"
#include "platform/user_folder.h"
#include "preprocessor/cpp_runner.h"
#include "preprocessor/dependency_list.h"
#include "preprocessor/line_markers.h"
#include "preprocessor/preprocessor_program.h"
#include "preprocessor/text_cache.h"
#include "preprocessor/text_probe.h"

namespace {

struct PreprocessorState {
  embrith::CppSettings settings;
  std::string dependencyList;             // empty: no list is written
  std::vector<std::string> dependencies;  // every file of every source so far
  bool found = false;                     // the fields below are known
  pelmora::UserFolder cache;              // not open: no texts are kept
  embrith::FoundPreprocessor preprocessor;
};

PreprocessorState state;

// This library's own file: a new build of it may write its texts otherwise.
// Linked into a program, the program's file: dladdr then gives the name the
// program was started by, which need not hold from the current folder.
std::string LibraryIdentity() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&Preprocess_File), &info) || !info.dli_fname) return "";
  bool full = info.dli_fname[0] == '/';
  return embrith::FileIdentity(full ? info.dli_fname : "/proc/self/exe");
}

// The cache folder and the preprocessor, looked up once per Init. A cache
// folder that another user owns or may write is not used, with a warning.
void FindPreprocessor() {
  if (state.found) return;
  state.found = true;
  pelmora::FolderOpening opening = pelmora::UserCacheFolder("pelmora");
  if (opening.folder.IsOpen()) opening = opening.folder.Sub("preprocessed");
  if (!opening.problem.empty())
    std::fprintf(stderr, "preprocessor: warning: preprocessing without a cache: %s\n",
                 opening.problem.c_str());
  state.cache = std::move(opening.folder);
  state.preprocessor = embrith::FindPreprocessor(state.cache);
}

// The key under which the text of these arguments may be kept.
embrith::TextKey KeyOf(const std::vector<std::string>& args) {
  std::string library = LibraryIdentity();
  const std::string& program = state.preprocessor.identity;
  std::string identities = library.empty() || program.empty() ? "" : program + "\n" + library;
  std::vector<std::string> files = {args[args.size() - 3]};  // the input, as cpp names it
  for (const auto& header : state.settings.forcedHeaders) files.push_back(header);
  return embrith::MakeTextKey(identities, {args.begin(), args.end() - 2}, files);
}

// Writes the text over the caller's work file and cuts it to the text's
// length. Emptying the file on opening instead would make ext4 force its new
// contents out to the disk when it is closed, which costs more than writing.
bool WriteOver(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool written =
      pelmora::WriteAll(fd, {text}) && ftruncate(fd, static_cast<off_t>(text.size())) == 0;
  int error = errno;
  if (close(fd) != 0) return false;
  errno = error;
  return written;
}

// Whether the source starts with a byte order mark (ConvertedText). Only a
// regular file is read again: a pipe would wait for a writer.
bool StartsWithByteOrderMark(const char* path) {
  int fd = pelmora::OpenRegularFile(path);
  if (fd < 0) return false;
  std::string head;
  bool read = pelmora::ReadUpTo(fd, 3, head);
  close(fd);
  return read && head == embrith::kByteOrderMark;
}

int ReportFileError(const char* what, const std::string& path) {
  std::fprintf(stderr, "preprocessor: cannot %s '%s': %s\n", what, path.c_str(),
               std::strerror(errno));
  return 1;
}

void AddDependencies(const std::vector<std::string>& files) {
  for (const auto& name : files) {
    bool known = false;
    for (const auto& old : state.dependencies) known = known || old == name;
    if (!known) state.dependencies.push_back(name);
  }
}

// Keeps what the preprocessor found of the key's bytes: their text, or that
// it may not be kept.
void KeepAnswer(const embrith::TextKey& key, const embrith::Probe& probe) {
  if (probe.answer == embrith::ProbeAnswer::kOnlyItsBytes)
    embrith::KeepText(state.cache, key, probe.text);
  else if (probe.answer == embrith::ProbeAnswer::kMore)
    embrith::KeepNotKeepable(state.cache, key);
}

// The preprocessor named by the cache's record failed without an error
// message of its own, or made no text: it is none. Its record is forgotten,
// so that the next build asks cpp again, and this one goes on with cpp,
// saying so once. False when cpp itself ran.
bool DropRecordedProgram() {
  if (!state.preprocessor.program.direct) return false;
  std::fprintf(stderr,
               "preprocessor: warning: '%s', which the cache names, did not preprocess; "
               "preprocessing with cpp\n",
               state.preprocessor.program.path.c_str());
  embrith::ForgetProgram(state.cache, state.preprocessor);
  state.preprocessor = embrith::FoundPreprocessor{};
  return true;
}

// Makes the text of the input itself (not of a copy) into `converted`; the
// number of errors.
int MakeTextOfTheFile(const char* input, const std::string& workFolder, embrith::CppResult& run,
                      embrith::ConvertedText& converted) {
  // cpp writes a new file in a private folder of its own, gone after the
  // run, instead of emptying the caller's file.
  const std::string cppOutput = workFolder + "/cpp.i";
  run = embrith::RunCpp(
      embrith::CppArguments(state.preprocessor.program, state.settings, input, cppOutput));
  std::string cppText;
  const bool made = run.errors == 0 && pelmora::ReadFileWhole(cppOutput, cppText);
  if (!made && (run.errors == 0 || run.failedUnsaid) && DropRecordedProgram())
    return MakeTextOfTheFile(input, workFolder, run, converted);
  if (run.errors != 0) return run.errors;
  if (!made) return ReportFileError("read", cppOutput);
  converted = embrith::ConvertCppOutput(cppText);
  if (StartsWithByteOrderMark(input)) converted.text.insert(0, embrith::kByteOrderMark);
  return 0;
}

// Makes the text of a source whose key the cache has no answer for, with one
// run of the preprocessor where it can: on copies of the key's bytes, which
// gives both the text and whether it may be kept. A source that names other
// files to read (most that include a header) is preprocessed itself, where
// its neighbours are; when that run read none after all, the copies are
// asked as well, so that the text kept is the one of the key's bytes, never
// one of bytes that changed during the run.
int MakeNewText(const char* input, const embrith::TextKey& key, const std::string& workFolder,
                embrith::ConvertedText& converted) {
  const bool cacheable = state.cache.IsOpen() && !key.name.empty();
  bool asked = false;
  if (cacheable && !embrith::MayReadOtherFiles(key)) {
    const embrith::Probe probe =
        embrith::ProbeCopies(state.preprocessor.program, state.settings, key, workFolder);
    KeepAnswer(key, probe);
    if (probe.answer == embrith::ProbeAnswer::kOnlyItsBytes) {
      converted = probe.text;
      return 0;
    }
    asked = probe.answer != embrith::ProbeAnswer::kUnknown;
  }
  embrith::CppResult run;
  const int errors = MakeTextOfTheFile(input, workFolder, run, converted);
  // (After a recorded preprocessor failed, cpp made the text: none is kept.)
  if (errors == 0 && cacheable && !asked && run.silent && state.preprocessor.program.direct &&
      embrith::NamesKeyFilesOnly(key, converted))
    KeepAnswer(key,
               embrith::ProbeCopies(state.preprocessor.program, state.settings, key, workFolder));
  return errors;
}

}  // namespace

extern "C" {

EMBRITH_API int Preprocess_Init(void) {
  state = PreprocessorState{};
  return 0;
}

EMBRITH_API int Preprocess_Option(int code, const char* text) {
  if (!text) return -1;
  auto& s = state.settings;
  switch (code) {
    case kPreprocessSystemInclude: s.systemIncludes.push_back(text); return 0;
    case kPreprocessInclude: s.includes.push_back(text); return 0;
    case kPreprocessForcedHeader: s.forcedHeaders.push_back(text); return 0;
    case kPreprocessDefine: s.macros.emplace_back("-D", text); return 0;
    case kPreprocessUndefine: s.macros.emplace_back("-U", text); return 0;
    case kPreprocessDependencyList: state.dependencyList = text; return 0;
    default: return -1;
  }
}

EMBRITH_API int Preprocess_File(const char* input, const char* output) {
  if (!input || !output) return 1;
  FindPreprocessor();
  const auto& program = state.preprocessor.program;
  std::vector<std::string> args = embrith::CppArguments(program, state.settings, input, "");
  embrith::TextKey key = KeyOf(args);  // the key leaves out where cpp writes
  embrith::ConvertedText converted;
  const embrith::KeptAnswer kept = embrith::FindKeptText(state.cache, key, converted);
  if (kept != embrith::KeptAnswer::kText) {
    pelmora::PrivateTempFolder work(kPreprocessorWorkPrefix);
    if (work.Path().empty()) return ReportFileError("make a folder in", pelmora::TempFolder());
    embrith::CppResult run;
    const int errors = kept == embrith::KeptAnswer::kNone
                           ? MakeNewText(input, key, work.Path(), converted)
                           : MakeTextOfTheFile(input, work.Path(), run, converted);
    if (errors != 0) {
      std::remove(output);  // no text is left behind after a failure
      return errors;
    }
  }
  if (!WriteOver(output, converted.text)) return ReportFileError("write", output);
  if (state.dependencyList.empty()) return 0;
  // The list names the input as it was given, not as cpp's argument, so that
  // it reads back as the same name.
  for (auto& name : converted.files)
    if (name == embrith::InputArgument(input)) name = input;
  AddDependencies(converted.files);
  if (!pelmora::ReplaceFileWhole(state.dependencyList,
                                 embrith::DependencyListText(state.dependencies),
                                 pelmora::FileSync::kNone))
    return ReportFileError("write", state.dependencyList);
  return 0;
}

EMBRITH_API int Preprocess_Exit(void) {
  state = PreprocessorState{};
  return 0;
}

}  // extern "C"
