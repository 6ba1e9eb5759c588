// What tests check about files: a file's rights and a folder's names.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pelmora::test {

// The rights of the file (links followed); 0 when it cannot be read.
mode_t FileMode(const std::string& path);

// The names in the folder, sorted; none when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

}  // namespace pelmora::test
