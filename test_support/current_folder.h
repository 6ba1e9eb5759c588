// The current folder changed for as long as an object lives: the compiler
// writes its debug-line file and the linker its image there.
#pragma once

#include <filesystem>

namespace pelmora::test {

class CurrentFolder {
 public:
  // Makes `folder` the current folder; throws when it cannot.
  explicit CurrentFolder(const std::filesystem::path& folder)
      : m_previous(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  // Returns to the folder that was current before.
  ~CurrentFolder() {
    std::error_code ignored;
    std::filesystem::current_path(m_previous, ignored);
  }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::filesystem::path m_previous;
};

}  // namespace pelmora::test
