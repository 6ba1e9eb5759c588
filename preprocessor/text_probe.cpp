#include "preprocessor/text_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/user_files.h"

namespace embrith {

namespace {

namespace fs = std::filesystem;

// The names by which a text reaches beyond the bytes of its files: the date
// and time macros and the file's time, the include tests and directives, and
// the dependency pragma.
constexpr std::string_view kPoisonedNames[] = {
    "__DATE__", "__TIME__",     "__TIMESTAMP__", "__has_include", "__has_include_next",
    "include",  "include_next", "import",        "dependency"};

// Of those, the names that make the preprocessor look for another file.
constexpr std::string_view kOtherFileNames[] = {"include", "include_next", "import",
                                                "__has_include", "__has_include_next"};

// The header that poisons every such name. It is a system header only so
// that poisoning the date and time macros is not warned about.
std::string PoisonHeader() {
  std::string header = "#pragma GCC system_header\n#pragma GCC poison";
  for (std::string_view name : kPoisonedNames) header.append(" ").append(name);
  return header + "\n";
}

// Where the copies of a key's files go, and how the run names them.
struct Snapshot {
  std::string folder;                  // where the run goes; empty: no place
  std::vector<std::string> paths;      // each copy's path
  std::vector<std::string> arguments;  // each copy as the run's arguments name it
  std::vector<MarkedFile> names;       // each copy as the run names it, and as the build does
};

// How cpp names a file of the key in line markers and __FILE__: the input as
// its argument, a forced header as given when it is a full path, else as
// found in the current folder.
std::string OwnName(const std::string& file, bool input) {
  return input || file.starts_with('/') ? file : "./" + file;
}

bool KeepsItsName(const fs::path& file) {
  if (!file.is_relative() || !file.has_filename()) return false;
  for (const auto& part : file)
    if (part == "..") return false;
  return true;
}

// A relative name without ".." is kept below the folder where the run goes,
// so that the run names the copy as the build names the file. Any other
// input, and a forced header given by its full path, is copied under its
// last name into a folder of its own, and renamed back. (How cpp names a
// relative forced header that climbs is not certain: no place.)
Snapshot PlaceSnapshot(const TextKey& key, const std::string& workFolder) {
  Snapshot snapshot{workFolder + "/in", {}, {}, {}};
  for (size_t i = 0; i < key.files.size(); ++i) {
    const std::string& file = key.files[i];
    const std::string own = OwnName(file, i == 0);
    const fs::path path(file);
    if (KeepsItsName(path)) {
      snapshot.paths.push_back(snapshot.folder + "/" + file);
      snapshot.arguments.push_back(file);
      snapshot.names.push_back({own, own});
    } else if (i == 0 || path.is_absolute()) {
      const std::string copy = workFolder + "/c" + std::to_string(i) + "/" +
                               (path.has_filename() ? path.filename().string() : "file");
      snapshot.paths.push_back(copy);
      snapshot.arguments.push_back(copy);
      snapshot.names.push_back({copy, own});
    } else {
      return {};
    }
  }
  return snapshot;
}

// Writes each file's bytes of the key to its copy, as a new file.
bool WriteCopies(const Snapshot& snapshot, const TextKey& key) {
  std::error_code failure;
  fs::create_directories(snapshot.folder, failure);
  for (size_t i = 0; i < snapshot.paths.size() && !failure; ++i) {
    fs::create_directories(fs::path(snapshot.paths[i]).parent_path(), failure);
    int fd = failure ? -1
                     : open(snapshot.paths[i].c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = pelmora::WriteAll(fd, {key.contents[i]});
    if (close(fd) != 0 || !written) return false;
  }
  return !failure;
}

// The run's arguments: the build's own, with the poisoning header and the
// copies as the forced headers and the input; each copy that the run names
// otherwise than the build is named as the build names it in __FILE__. None
// when that cannot be said to the preprocessor (only cc1 is told so
// directly).
std::optional<std::vector<std::string>> ProbeArguments(const PreprocessorProgram& program,
                                                       const CppSettings& settings,
                                                       const Snapshot& snapshot,
                                                       const std::string& poisonHeader,
                                                       const std::string& output) {
  CppSettings probe = settings;
  probe.forcedHeaders = {poisonHeader};
  probe.forcedHeaders.insert(probe.forcedHeaders.end(), snapshot.arguments.begin() + 1,
                             snapshot.arguments.end());
  std::vector<std::string> args = CppArguments(program, probe, snapshot.arguments[0], output);
  for (const auto& name : snapshot.names) {
    if (name.name == name.as) continue;
    if (!program.direct || name.name.find('=') != std::string::npos) return std::nullopt;
    args.insert(args.end() - 3, "-fmacro-prefix-map=" + name.name + "=" + name.as);
  }
  return args;
}

bool IsNamePart(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether the bytes hold one of the names as a whole word.
bool HoldsName(std::string_view bytes, std::span<const std::string_view> names) {
  for (size_t p = 0; p < bytes.size();) {
    if (!IsNamePart(bytes[p])) {
      ++p;
      continue;
    }
    size_t end = p;
    while (end < bytes.size() && IsNamePart(bytes[end])) ++end;
    if (std::find(names.begin(), names.end(), bytes.substr(p, end - p)) != names.end()) return true;
    p = end;
  }
  return false;
}

// The driver's macros are defined before the poisoning header is read, as
// the build defines them before its forced headers: a macro that holds a
// poisoned name could bring it in unnoticed.
bool MacrosHoldPoisonedName(const CppSettings& settings) {
  for (const auto& macro : settings.macros)
    if (HoldsName(macro.second, kPoisonedNames)) return true;
  return false;
}

// Whether a failed or talking run read the poisoning header: one that did
// not never checked the copies. cc1 leaves its output after a failure, plain
// cpp none.
bool CheckedTheCopies(const PreprocessorProgram& program, const std::string& output,
                      const std::string& poisonHeader) {
  std::string text;
  if (!pelmora::ReadFileWhole(output, text)) return !program.direct;
  const std::vector<std::string> files = ConvertCppOutput(text).files;
  return std::find(files.begin(), files.end(), poisonHeader) != files.end();
}

}  // namespace

Probe ProbeCopies(const PreprocessorProgram& program, const CppSettings& settings,
                  const TextKey& key, const std::string& workFolder) {
  if (key.files.empty() || key.contents.size() != key.files.size()) return {};
  if (MacrosHoldPoisonedName(settings)) return {ProbeAnswer::kMore, {}};
  // The run goes in a folder of its own: every other path it is given is full.
  std::error_code failure;
  const std::string folder = fs::absolute(workFolder, failure).string();
  if (failure) return {};
  const Snapshot snapshot = PlaceSnapshot(key, folder);
  if (snapshot.folder.empty() || !WriteCopies(snapshot, key)) return {};
  const std::string poisonHeader = folder + "/poison.h";
  if (!pelmora::ReplaceFileWhole(poisonHeader, PoisonHeader(), pelmora::FileSync::kNone)) return {};
  const std::string output = folder + "/probe.i";
  const auto args = ProbeArguments(program, settings, snapshot, poisonHeader, output);
  if (!args) return {};
  const QuietResult run = RunQuietly(*args, snapshot.folder);
  if (run.end == QuietRun::kUnknown) return {};
  if (run.end == QuietRun::kFailed || !run.silent)
    return CheckedTheCopies(program, output, poisonHeader) ? Probe{ProbeAnswer::kMore, {}}
                                                           : Probe{};
  std::string text;
  if (!pelmora::ReadFileWhole(output, text)) return {};
  const std::optional<std::string> renamed =
      RenameMarkedFiles(text, snapshot.names, {poisonHeader});
  if (!renamed) return {ProbeAnswer::kMore, {}};
  Probe probe{ProbeAnswer::kOnlyItsBytes, ConvertCppOutput(*renamed)};
  if (key.contents[0].starts_with(kByteOrderMark)) probe.text.text.insert(0, kByteOrderMark);
  return probe;
}

bool MayReadOtherFiles(const TextKey& key) {
  for (std::string_view bytes : key.contents)
    if (HoldsName(bytes, kOtherFileNames)) return true;
  return false;
}

}  // namespace embrith
