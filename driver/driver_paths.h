// Paths and work files of the toolchain driver.
#pragma once

#include <string>

#include "platform/path_names.h"

namespace driver {

using pelmora::ChangeExtension;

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
