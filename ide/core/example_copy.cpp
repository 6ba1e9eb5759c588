#include "ide/core/example_copy.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ide/core/project_paths.h"
#include "platform/user_files.h"

namespace obrenta {

namespace fs = std::filesystem;

namespace {

// Copies the folder's files and subfolders into target, which does not exist
// yet. New folders and files get the user's usual rights, so the copy can be
// changed even where the originals are read-only. Links are copied as what
// they point to; devices, pipes and sockets are left out. False with errno set.
bool CopyFolder(const fs::path& source, const fs::path& target) {
  if (::mkdir(target.c_str(), 0777) != 0) return false;
  std::error_code failure;
  for (fs::directory_iterator it(source, failure), end; !failure && it != end;
       it.increment(failure)) {
    const fs::path& from = it->path();
    fs::path to = target / from.filename();
    if (it->is_directory(failure)) {
      if (!CopyFolder(from, to)) return false;
    } else if (it->is_regular_file(failure)) {
      std::string bytes;
      if (!pelmora::ReadFileWhole(from, bytes) ||
          !pelmora::ReplaceFileWhole(to, bytes, pelmora::FileSync::kNone))
        return false;
    }
  }
  if (failure) errno = failure.value();
  return !failure;
}

std::string CopyError(const std::string& target, int error) {
  return "Cannot copy the example to \"" + target + "\": " + std::strerror(error);
}

}  // namespace

std::string UserExamplesFolder() {
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') return {};
  return WithoutTrailingSlash(home) + "/Pelmora Examples";
}

bool IsFolderWritable(const std::string& folder) {
  struct stat info;
  if (::stat(folder.c_str(), &info) != 0 || ::access(folder.c_str(), W_OK) != 0) return false;
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

ExampleToOpen ResolveExampleProject(const std::string& projectPath,
                                    const std::string& userExamplesFolder) {
  std::string folder = WithoutTrailingSlash(FolderPart(projectPath));
  if (projectPath.empty() || folder.empty() || IsFolderWritable(folder)) return {projectPath, {}};
  if (userExamplesFolder.empty())
    return {{}, "Cannot copy the example: there is no home folder to copy it to."};
  std::string target =
      WithoutTrailingSlash(userExamplesFolder) + "/" + std::string(NamePart(folder));
  std::string copiedProject = target + "/" + std::string(NamePart(projectPath));
  std::error_code failure;
  if (fs::is_directory(target, failure)) return {copiedProject, {}};  // copied before
  // The user's examples are the user's to share as the umask says: no rule
  // on who owns the folder or who else may write it.
  fs::create_directories(userExamplesFolder, failure);
  if (failure) return {{}, CopyError(target, failure.value())};
  // The copy is made beside its place and then takes its name: a failed copy
  // leaves nothing that a later open would take for the example.
  std::string staging = target + ".copy-XXXXXX";
  if (!::mkdtemp(staging.data())) return {{}, CopyError(target, errno)};
  fs::path inside = fs::path(staging) / "example";
  bool copied = CopyFolder(folder, inside) && ::rename(inside.c_str(), target.c_str()) == 0;
  int error = errno;
  fs::remove_all(staging, failure);
  if (!copied && !fs::is_directory(target, failure))  // not even by another run at once
    return {{}, CopyError(target, error)};
  return {copiedProject, {}};
}

}  // namespace obrenta
