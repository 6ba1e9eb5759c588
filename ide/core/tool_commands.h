// The command of every tool run as an argv (never a command line for a
// shell), the files the environment writes for the tools, and the texts that
// report a run's start and end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ide/core/tool_run.h"
#include "ide/core/toolkit_folders.h"

namespace obrenta {

// Build: Keelo @<base>.rsp in the project folder.
ToolCommand BuildCommand(const ToolchainFolders& folders, const std::string& projectFolder,
                         std::string_view baseName);
// Syntax check of one file: Keelo -c <file> in the current directory.
ToolCommand SyntaxCheckCommand(const ToolchainFolders& folders, const std::string& file);
// Download: Quarlet -p <port> -c <hex file> in the current directory.
ToolCommand DownloadCommand(const ToolchainFolders& folders, const std::string& port,
                            const std::string& hexPath);
// Dependency list: Keelo -L <deps> @<deps> in the project folder.
ToolCommand DependenciesCommand(const ToolchainFolders& folders, const std::string& projectFolder,
                                const std::string& depsPath);
// Tags file: ctags over the files (the names of the dependency list), in the
// project folder.
ToolCommand TagsCommand(const ToolchainFolders& folders, const std::string& projectFolder,
                        const std::string& tagsPath, const std::vector<std::string>& files);
// The simulator on the project's flash image, in the project folder (not watched).
ToolCommand SimulatorCommand(const ToolchainFolders& folders, const std::string& projectFolder,
                             std::string_view baseName);

// The build's response file: "-r" and the quoted path of every resource file,
// "-o" and the output name, the quoted path of every source file; CR LF lines.
// Every name reads back as that file (NameLine): a name that quotes alone do
// not hold for the driver, as an option, a response file, a pattern or
// several words, is written in the literal form, after "-r" and "-o" on a
// line of its own.
std::string ResponseFileText(const std::vector<std::string>& resources, std::string_view outputName,
                             const std::vector<std::string>& sources);
// The first dependency list: the quoted path of every source, then of every
// header; a path that quotes alone do not hold for the driver is written as
// the dependency list writes it (NameLine).
std::string DependencyListText(const std::vector<std::string>& sources,
                               const std::vector<std::string>& headers);

// "-- Build started --" and the like; empty for runs that announce nothing.
std::string StartText(int kind);
// "-- Build successful --" / "-- Build failed --" and the like; empty for other kinds.
std::string FinishedText(int kind, int exitCode);
// Why a run could not start, naming its program (and its working folder
// when that was the trouble): "Cannot start "/tk/Keelo": No such file or
// directory".
std::string ToolStartErrorText(const ToolCommand& command, const pelmora::ProcessError& error);
// The question the program's end asks before it stops the build, syntax
// check or download among the running kinds ("The build is still running.
// Stop it and exit?"); empty when none of them runs.
std::string StopRunsQuestion(const std::vector<int>& kinds);

}  // namespace obrenta
