/*
 * Derives the toolkit's folders from the environment variable or, failing that, from the running
 * program's path. An empty result is passed along at each step.
 */
#include "ide/core/toolkit_folders.h"

#include <unistd.h>

#include <cstdlib>

#include "ide/core/project_paths.h"

namespace obrenta {

namespace {
std::string RunningProgramPath() {
  char buffer[4096];
  // readlink writes no terminating NUL, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}
}  // namespace

std::string ProgramFolder() {
  std::string program = RunningProgramPath();
  return program.empty() ? std::string() : WithoutTrailingSlash(FolderPart(program));
}

std::string GetToolkitFolder() {
  if (const char* env = std::getenv("PELMORA_TOOLKIT"); env && *env)
    return WithoutTrailingSlash(env);
  std::string programFolder = ProgramFolder();
  if (programFolder.empty()) return {};
  return WithoutTrailingSlash(FolderPart(programFolder));
}

ToolchainFolders ToolchainFoldersFor(const std::string& toolkitFolder) {
  if (toolkitFolder.empty()) return {};
  // The root folder becomes empty here, which gives "/Toolchain/" and not "//Toolchain/".
  std::string base = toolkitFolder == "/" ? std::string() : toolkitFolder;
  return {base + "/Toolchain/", base + "/IDE/Addons/"};
}

ToolchainFolders GetToolchainFolders() { return ToolchainFoldersFor(GetToolkitFolder()); }

}  // namespace obrenta
