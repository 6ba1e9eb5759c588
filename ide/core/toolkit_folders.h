// Where the environment finds the toolkit's programs.
//
// The toolkit folder is the environment variable PELMORA_TOOLKIT when it is
// set, else the folder above the running program's own folder (the program
// lives in IDE/ or Toolchain/ of the toolkit folder). The command-line
// programs are in its Toolchain/, the add-on programs in IDE/Addons/.
#pragma once

#include <string>

namespace obrenta {

struct ToolchainFolders {
  std::string toolchain;  // ends with "/", or empty: programs are searched on PATH
  std::string addons;     // likewise
};

// The folder of the running program without a trailing "/", or empty when
// it cannot be found.
std::string ProgramFolder();
// The toolkit folder without a trailing "/", or empty when it cannot be found.
std::string GetToolkitFolder();
// Both folders from a toolkit folder; empty folders for an empty one.
ToolchainFolders ToolchainFoldersFor(const std::string& toolkitFolder);
ToolchainFolders GetToolchainFolders();

}  // namespace obrenta
