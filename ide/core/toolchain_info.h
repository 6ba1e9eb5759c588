// What the Toolchain Info dialog lists: every program and library of the
// toolchain folder with its name and version.
#pragma once

#include <string>
#include <vector>

namespace obrenta {

// The files of the toolchain folder: the programs, then the shared
// libraries, sorted, without duplicates. An empty folder means the current one.
std::vector<std::string> ToolchainFiles(const std::string& toolchainFolder);

struct ToolchainInfoRow {
  std::string name;     // the file description; empty for a file without version record
  std::string version;  // "major.minor.build (revision)"; "0.0.0 (0)" without record
  std::string path;
};
std::vector<ToolchainInfoRow> ToolchainInfoRows(const std::string& toolchainFolder);

}  // namespace obrenta
