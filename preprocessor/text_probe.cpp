#include "preprocessor/text_probe.h"

#include <filesystem>
#include <system_error>

#include "platform/user_files.h"
#include "preprocessor/line_markers.h"

namespace embrith {

namespace {

constexpr const char* kPoison =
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

}  // namespace

Snapshot PlaceSnapshot(const std::vector<std::string>& files, const std::string& workFolder) {
  namespace fs = std::filesystem;
  Snapshot snapshot;
  if (files.empty()) return snapshot;
  const fs::path input = files[0];
  bool climbs = false;
  for (const auto& part : input) climbs = climbs || part == "..";
  snapshot.folder = workFolder + "/in";
  const bool ownName = input.is_relative() && !climbs && input.has_filename();
  snapshot.input = ownName ? files[0] : snapshot.folder + "/" + input.filename().string();
  if (!ownName && !input.has_filename()) snapshot.input = snapshot.folder + "/input";
  snapshot.copies = {ownName ? snapshot.folder + "/" + files[0] : snapshot.input};
  for (size_t i = 1; i < files.size(); ++i)
    snapshot.copies.push_back(workFolder + "/h" + std::to_string(i));
  std::error_code failure;
  fs::create_directories(fs::path(snapshot.copies[0]).parent_path(), failure);
  if (!failure) snapshot.work = workFolder;
  return snapshot;
}

Probe ProbeSnapshot(const PreprocessorProgram& program, const CppSettings& settings,
                    const Snapshot& snapshot) {
  std::string header = kPoison;
  for (const auto& [option, text] : settings.macros)
    if (!AddMacroDirective(option, text, header)) return {ProbeAnswer::kMore, std::nullopt};
  const std::string headerPath = snapshot.work + "/poison.h";
  const std::string output = snapshot.work + "/probe.i";
  if (!pelmora::ReplaceFileWhole(headerPath, header, pelmora::FileSync::kNone)) return {};
  CppSettings probe = settings;
  probe.macros.clear();
  probe.forcedHeaders = {headerPath};
  probe.forcedHeaders.insert(probe.forcedHeaders.end(), snapshot.copies.begin() + 1,
                             snapshot.copies.end());
  switch (RunQuietly(CppArguments(program, probe, snapshot.input, output), snapshot.folder)) {
    case QuietRun::kFailed: return {ProbeAnswer::kMore, std::nullopt};
    case QuietRun::kUnknown: return {};
    case QuietRun::kSucceeded: break;
  }
  std::string text;
  if (!pelmora::ReadFileWhole(output, text)) return {};
  std::vector<std::string> names = {snapshot.input};
  names.insert(names.end(), snapshot.copies.begin() + 1, snapshot.copies.end());
  return {ProbeAnswer::kOnlyItsBytes, TextWithFileNumbers(text, names, headerPath)};
}

}  // namespace embrith
