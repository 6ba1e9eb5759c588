/*
 * Writes test files below the scratch folder, replacing earlier contents.
 */
#include "test_support/scratch_folder.h"

#include <filesystem>
#include <fstream>

namespace pelmora::test {

std::string ScratchFolder::Write(const std::string& name, const std::string& text) const {
  std::string path = File(name);
  // Needed because ofstream does not create missing folders.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace pelmora::test
