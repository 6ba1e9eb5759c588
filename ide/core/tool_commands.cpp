#include "ide/core/tool_commands.h"

#include "ide/core/text_util.h"
#include "ide/core/tool_kind.h"
#include "preprocessor/dependency_list.h"

namespace obrenta {

namespace {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A name as a line that the driver reads back as that one file name: in
// double quotes, or in the literal form where quotes alone do not hold it.
std::string QuotedNameLine(const std::string& name) {
  const std::string line = embrith::NameLine(name);
  return line == name ? Quoted(name) : line;
}

// An option and its file name (a line of NameLine's making): on one line, or,
// when the name is in its literal form, which the driver reads only as a line
// of its own, the option alone and the name on the next line; the driver
// takes that literal name as the option's argument.
std::string OptionLines(std::string_view option, const std::string& nameLine) {
  std::string name;
  const bool literal = embrith::ReadLiteralNameLine(nameLine, name);
  return std::string(option) + (literal ? "\r\n" : " ") + nameLine + "\r\n";
}

}  // namespace

ToolCommand BuildCommand(const ToolchainFolders& folders, const std::string& projectFolder,
                         std::string_view baseName) {
  return {{folders.toolchain + "Keelo", "@" + std::string(baseName) + ".rsp"}, projectFolder};
}

ToolCommand SyntaxCheckCommand(const ToolchainFolders& folders, const std::string& file) {
  return {{folders.toolchain + "Keelo", "-c", file}, {}};
}

ToolCommand DownloadCommand(const ToolchainFolders& folders, const std::string& port,
                            const std::string& hexPath) {
  return {{folders.toolchain + "Quarlet", "-p", port, "-c", hexPath}, {}};
}

ToolCommand DependenciesCommand(const ToolchainFolders& folders, const std::string& projectFolder,
                                const std::string& depsPath) {
  return {{folders.toolchain + "Keelo", "-L", depsPath, "@" + depsPath}, projectFolder};
}

// universal-ctags knows no C kinds "c" (class) and "n" (namespace); asking for
// them only draws warnings, so the kinds are the C ones of the full set.
// The files are arguments of their own, so that ctags takes every name as it
// stands (a list it reads would lose trailing blanks and take a line that
// begins with "-" as an option); a relative name that begins with "-" gets
// "./" in front. Without files, an empty list: ctags wants some input.
ToolCommand TagsCommand(const ToolchainFolders& folders, const std::string& projectFolder,
                        const std::string& tagsPath, const std::vector<std::string>& files) {
  ToolCommand command{
      {folders.addons + "ctags", "-f", tagsPath, "--language-force=C", "--C-kinds=defglmpstuvx",
       "--fields=akmnsStz", "-n", "-V", "-I", "__attribute__+"},
      projectFolder};
  if (files.empty()) command.argv.insert(command.argv.end(), {"-L", "/dev/null"});
  for (const std::string& file : files)
    command.argv.push_back(file.starts_with('-') ? "./" + file : file);
  return command;
}

ToolCommand SimulatorCommand(const ToolchainFolders& folders, const std::string& projectFolder,
                             std::string_view baseName) {
  return {{folders.toolchain + "Drovin", std::string(baseName) + ".bin"}, projectFolder};
}

std::string ResponseFileText(const std::vector<std::string>& resources, std::string_view outputName,
                             const std::vector<std::string>& sources) {
  std::string text;
  for (const auto& file : resources) text += OptionLines("-r", QuotedNameLine(file));
  // The output name is quoted only where it has to be.
  text += OptionLines("-o", embrith::NameLine(std::string(outputName)));
  for (const auto& file : sources) text += QuotedNameLine(file) + "\r\n";
  return text;
}

std::string DependencyListText(const std::vector<std::string>& sources,
                               const std::vector<std::string>& headers) {
  std::string text;
  for (const auto* group : {&sources, &headers})
    for (const auto& file : *group) text += QuotedNameLine(file) + "\r\n";
  return text;
}

std::string StartText(int kind) {
  switch (kind) {
    case kToolBuild: return "-- Build started --";
    case kToolSyntaxCheck: return "-- Syntax check started --";
    case kToolDownload: return "-- Download started --";
    default: return {};
  }
}

std::string FinishedText(int kind, int exitCode) {
  bool ok = exitCode == 0;
  switch (kind) {
    case kToolBuild: return ok ? "-- Build successful --" : "-- Build failed --";
    case kToolSyntaxCheck:
      return ok ? "-- Syntax check successful --" : "-- Syntax check failed --";
    case kToolDownload: return ok ? "-- Download successful --" : "-- Download failed --";
    case kToolDependencies: return ok ? "-- Updated dependencies --" : "-- Dependencies failed --";
    case kToolTags: return ok ? "-- Updated tags --" : "-- Tags failed --";
    default: return {};
  }
}

std::string ToolStartErrorText(const ToolCommand& command, const pelmora::ProcessError& error) {
  if (command.argv.empty() || command.argv[0].empty()) return "No program is named to start.";
  std::string text = "Cannot start " + Quoted(command.argv[0]);
  if (error.step == pelmora::ProcessStep::kWorkingFolder)
    text += " in " + Quoted(command.workingFolder);
  // The step is named unless it is the start itself.
  return text + ": " +
         (error.step == pelmora::ProcessStep::kStart ? pelmora::SystemErrorText(error.code)
                                                     : pelmora::DescribeProcessError(error));
}

namespace {

// What the exit question calls a run the user started; empty for the others.
std::string_view RunName(int kind) {
  switch (kind) {
    case kToolBuild: return "the build";
    case kToolSyntaxCheck: return "the syntax check";
    case kToolDownload: return "the download";
    default: return {};
  }
}

}  // namespace

std::string StopRunsQuestion(const std::vector<int>& kinds) {
  std::vector<std::string_view> names;
  for (int kind : kinds)
    if (!RunName(kind).empty()) names.push_back(RunName(kind));
  if (names.empty()) return {};
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
    list += names[i];
  }
  list[0] = AsciiUpper(list[0]);
  bool one = names.size() == 1;
  return list + (one ? " is" : " are") + " still running.\nStop " + (one ? "it" : "them") +
         " and exit?";
}

}  // namespace obrenta
