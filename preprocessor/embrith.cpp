// The exported functions of the preprocessor library and the settings they
// keep between calls.
#include "preprocessor/embrith.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "preprocessor/cpp_runner.h"
#include "preprocessor/line_markers.h"

namespace {

struct PreprocessorState {
  embrith::CppSettings settings;
  std::string dependencyList;             // empty: no list is written
  std::vector<std::string> dependencies;  // every file of every source so far
  bool dependencyListWritten = false;
};

PreprocessorState state;

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[65536];
  size_t n;
  text.clear();
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

// cpp drops a UTF-8 byte order mark; the compiler needs it to read the text as
// UTF-8, so a source that starts with one gives a text that starts with one.
bool StartsWithByteOrderMark(const char* path) {
  char head[3] = {};
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return n == 3 && head[0] == '\xEF' && head[1] == '\xBB' && head[2] == '\xBF';
}

int ReportFileError(const char* what, const std::string& path) {
  std::fprintf(stderr, "preprocessor: cannot %s '%s': %s\n", what, path.c_str(),
               std::strerror(errno));
  return 1;
}

// One file name a line; a name with blanks in double quotes, so that the list
// reads back as a response file.
std::string DependencyText(const std::vector<std::string>& files) {
  std::string text;
  for (const auto& name : files) {
    bool quote = name.find_first_of(" \t") != std::string::npos;
    text += quote ? "\"" + name + "\"\n" : name + "\n";
  }
  return text;
}

void AddDependencies(const std::vector<std::string>& files) {
  for (const auto& name : files) {
    bool known = false;
    for (const auto& old : state.dependencies) known = known || old == name;
    if (!known) state.dependencies.push_back(name);
  }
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
    case kPreprocessSystemInclude:
      s.systemIncludes.push_back(text);
      return 0;
    case kPreprocessInclude:
      s.includes.push_back(text);
      return 0;
    case kPreprocessForcedHeader:
      s.forcedHeaders.push_back(text);
      return 0;
    case kPreprocessDefine:
      s.macros.emplace_back("-D", text);
      return 0;
    case kPreprocessUndefine:
      s.macros.emplace_back("-U", text);
      return 0;
    case kPreprocessDependencyList:
      state.dependencyList = text;
      return 0;
    default:
      return -1;
  }
}

EMBRITH_API int Preprocess_File(const char* input, const char* output) {
  if (!input || !output) return 1;
  int errors = embrith::RunCpp(embrith::CppArguments(state.settings, input, output));
  if (errors != 0) return errors;
  std::string cppText;
  if (!ReadWholeFile(output, cppText)) return ReportFileError("read", output);
  embrith::ConvertedText converted = embrith::ConvertCppOutput(cppText);
  if (StartsWithByteOrderMark(input)) converted.text.insert(0, "\xEF\xBB\xBF");
  if (!WriteWholeFile(output, converted.text)) return ReportFileError("write", output);
  if (state.dependencyList.empty()) return 0;
  AddDependencies(converted.files);
  if (!WriteWholeFile(state.dependencyList, DependencyText(state.dependencies)))
    return ReportFileError("write", state.dependencyList);
  state.dependencyListWritten = true;
  return 0;
}

EMBRITH_API int Preprocess_Exit(void) {
  // A run that preprocessed nothing (a project without sources) still leaves
  // its list, empty, for the tags generator that reads it.
  int result = 0;
  if (!state.dependencyList.empty() && !state.dependencyListWritten &&
      !WriteWholeFile(state.dependencyList, DependencyText(state.dependencies)))
    result = ReportFileError("write", state.dependencyList);
  state = PreprocessorState{};
  return result;
}

}  // extern "C"
