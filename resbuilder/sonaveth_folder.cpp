#include "resbuilder/sonaveth_folder.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>

#include "resbuilder/tool_command.h"

namespace gastrel {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The folder that holds `path` ("" when it has no folder part).
std::string ParentFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file this code was loaded from: the shared library, or the program when
// the code is linked into it.
std::string OwnFile() {
  Dl_info info{};
  char resolved[PATH_MAX];
  if (dladdr(reinterpret_cast<void*>(&FindSonavethFolder), &info) && info.dli_fname &&
      realpath(info.dli_fname, resolved))
    return resolved;
  if (realpath("/proc/self/exe", resolved)) return resolved;
  return "";
}

std::string ToolkitFolder() {
  std::string folder = Environment("PELMORA_TOOLKIT");
  if (!folder.empty()) return folder;
  const std::string own = OwnFile();
  if (own.empty()) return "";
  return ParentFolder(ParentFolder(own));
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder exists and holds both tools.
bool IsInstallation(const std::string& folder) {
  return IsFolder(folder) && GetFileStatus(folder + "/bin/mkmco.exe").exists &&
         GetFileStatus(folder + "/bin/mkexe.exe").exists;
}

}  // namespace

bool FindSonavethFolder(std::string& folder) {
  std::string found = Environment("PELMORA_SONAVETH");
  if (found.empty()) {
    const std::string toolkit = ToolkitFolder();
    if (toolkit.empty()) return false;
    found = toolkit + (toolkit.back() == '/' ? "" : "/") + "Sonaveth";
  }
  if (found.size() + 1 > kFolderCapacity) return false;
  if (found.size() > 1 && found.back() == '/') found.pop_back();
  if (!IsInstallation(found)) return false;
  folder = found;
  return true;
}

}  // namespace gastrel
