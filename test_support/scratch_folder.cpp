#include "test_support/scratch_folder.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/temp_folder.h"

namespace pelmora::test {

ScratchFolder::ScratchFolder() : m_path(pelmora::MakePrivateTempFolder("pelmora-test-")) {}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
}

std::string ScratchFolder::Write(const std::string& name, const std::string& text) const {
  std::string path = File(name);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace pelmora::test
