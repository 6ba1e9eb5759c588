#include "preprocessor/text_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/user_files.h"

namespace embrith {

namespace {

namespace fs = std::filesystem;

// The header is a system header only so that poisoning the date and time
// macros is not warned about; the driver's macros go into a header of their
// own, so that their expansions are marked as the build's own run marks them.
constexpr const char* kPoison =
    "#pragma GCC system_header\n"
    "#pragma GCC poison __DATE__ __TIME__ __TIMESTAMP__ __has_include __has_include_next "
    "include include_next import dependency\n";

// The directive that the driver's -D or -U makes: "name" defines the name as
// 1; the first equals sign of "name=value" separates name and value. False
// for a text that no one line can hold.
bool AddMacroDirective(const std::string& option, const std::string& text, std::string& header) {
  if (text.find_first_of("\r\n") != std::string::npos) return false;
  if (option == "-U") {
    header += "#undef " + text + "\n";
    return true;
  }
  size_t equals = text.find('=');
  header += "#define " +
            (equals == std::string::npos ? text + " 1"
                                         : text.substr(0, equals) + " " + text.substr(equals + 1)) +
            "\n";
  return true;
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

// The run's arguments: the poisoning header, the macros' header (when there
// are macros), the copies; each copy that the run names otherwise than the
// build is named as the build names it in __FILE__. None when that cannot be
// said to the preprocessor (only cc1 is told so directly).
std::optional<std::vector<std::string>> ProbeArguments(const PreprocessorProgram& program,
                                                       const CppSettings& settings,
                                                       const Snapshot& snapshot,
                                                       const std::vector<std::string>& headers,
                                                       const std::string& output) {
  CppSettings probe = settings;
  probe.macros.clear();
  probe.forcedHeaders = headers;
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

bool NamesOtherFile(std::string_view word) {
  for (std::string_view name :
       {"include", "include_next", "import", "__has_include", "__has_include_next"})
    if (word == name) return true;
  return false;
}

}  // namespace

Probe ProbeCopies(const PreprocessorProgram& program, const CppSettings& settings,
                  const TextKey& key, const std::string& workFolder) {
  if (key.files.empty() || key.contents.size() != key.files.size()) return {};
  std::string macros;
  for (const auto& [option, text] : settings.macros)
    if (!AddMacroDirective(option, text, macros)) return {ProbeAnswer::kMore, {}};
  const Snapshot snapshot = PlaceSnapshot(key, workFolder);
  if (snapshot.folder.empty() || !WriteCopies(snapshot, key)) return {};
  std::vector<std::string> headers = {workFolder + "/poison.h"};
  if (!pelmora::ReplaceFileWhole(headers[0], kPoison, pelmora::FileSync::kNone)) return {};
  if (!macros.empty()) {
    headers.push_back(workFolder + "/macros.h");
    if (!pelmora::ReplaceFileWhole(headers[1], macros, pelmora::FileSync::kNone)) return {};
  }
  const std::string output = workFolder + "/probe.i";
  const auto args = ProbeArguments(program, settings, snapshot, headers, output);
  if (!args) return {};
  const QuietResult run = RunQuietly(*args, snapshot.folder);
  if (run.end == QuietRun::kUnknown) return {};
  if (run.end == QuietRun::kFailed || !run.silent) return {ProbeAnswer::kMore, {}};
  std::string text;
  if (!pelmora::ReadFileWhole(output, text)) return {};
  const std::optional<std::string> renamed = RenameMarkedFiles(text, snapshot.names, headers);
  if (!renamed) return {ProbeAnswer::kMore, {}};
  Probe probe{ProbeAnswer::kOnlyItsBytes, ConvertCppOutput(*renamed)};
  if (key.contents[0].starts_with(kByteOrderMark)) probe.text.text.insert(0, kByteOrderMark);
  return probe;
}

bool MayReadOtherFiles(const TextKey& key) {
  for (std::string_view bytes : key.contents) {
    for (size_t p = 0; p < bytes.size();) {
      if (!IsNamePart(bytes[p])) {
        ++p;
        continue;
      }
      size_t end = p;
      while (end < bytes.size() && IsNamePart(bytes[end])) ++end;
      if (NamesOtherFile(bytes.substr(p, end - p))) return true;
      p = end;
    }
  }
  return false;
}

}  // namespace embrith
