// A private temporary folder for a test, removed with everything in it.
#pragma once

#include <string>

#include "test_support/child_process.h"
#include "test_support/scratch_folder.h"

using pelmora::test::ScratchFolder;

inline std::string ReadFile(const std::string& path) { return pelmora::test::ReadWholeFile(path); }
