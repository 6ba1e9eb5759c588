// Paths and work files of the toolchain driver.
#pragma once

#include <string>

namespace driver {

// The path with the extension of its last component replaced (from the last
// dot after the last slash); an empty extension removes it.
std::string ChangeExtension(const std::string& path, const std::string& extension);

// The folder of the running program with a trailing slash; empty when unknown.
std::string ExecutableFolder();

// A new empty file in the temporary folder, named by the prefix and a unique
// part; empty when it cannot be created.
std::string MakeTempFile(const std::string& prefix);

// A base path (without extension) for several work files, in a new private
// folder of the temporary folder; empty when the folder cannot be created.
std::string MakeWorkBase(const std::string& prefix);

// Deletes the files named base plus any extension, then the private folder
// when it is empty. Nothing happens for an empty base.
void DeleteWorkFiles(const std::string& base);

}  // namespace driver
