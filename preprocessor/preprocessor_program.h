// Which program preprocesses, and what identifies it for the text cache.
#pragma once

#include <string>

#include "platform/user_folder.h"
#include "preprocessor/cpp_runner.h"

namespace embrith {

// The names in the cache folder of the records of where cc1 is begin so.
constexpr const char* kProgramRecordPrefix = "cc1-";

struct FoundPreprocessor {
  PreprocessorProgram program;
  std::string identity;  // the program's path and file identity; empty when unknown
  std::string record;    // the name of the cache's record of cc1's place; empty: none
};

// GCC's cpp from PATH, or the cc1 it would start: cc1's location is asked of
// cpp once and remembered in the cache folder (which only the user can
// write), under cpp's own identity and the environment that steers its
// choice, with cc1's own identity: a record that is not so, or whose program
// has changed since, is replaced by cpp's answer. The cc1 named must be a
// full path to an executable file that belongs to the system or the user and
// that nobody else may write. Without a cache folder, or when cpp names no
// such cc1, cpp itself.
FoundPreprocessor FindPreprocessor(const pelmora::UserFolder& cacheFolder);

// Removes the record of cc1's place that named the program: it did not
// preprocess, and the next build asks cpp again.
void ForgetProgram(const pelmora::UserFolder& cacheFolder, const FoundPreprocessor& found);

// A file's path and identity (device, inode, size, modification and change
// times); empty when it cannot be found.
std::string FileIdentity(const std::string& path);

}  // namespace embrith
