#include "preprocessor/text_probe.h"

#include "platform/user_files.h"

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

bool DependsOnItsFilesOnly(const PreprocessorProgram& program, const CppSettings& settings,
                           const std::string& input, const std::string& workFolder) {
  std::string header = kPoison;
  for (const auto& [option, text] : settings.macros)
    if (!AddMacroDirective(option, text, header)) return false;
  const std::string headerPath = workFolder + "/poison.h";
  if (!pelmora::ReplaceFileWhole(headerPath, header, pelmora::FileSync::kNone)) return false;
  CppSettings probe = settings;
  probe.macros.clear();
  probe.forcedHeaders.insert(probe.forcedHeaders.begin(), headerPath);
  return RunsWithoutError(CppArguments(program, probe, input, "/dev/null"));
}

}  // namespace embrith
