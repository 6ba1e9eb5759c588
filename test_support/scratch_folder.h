// A private temporary folder for a test, removed with everything in it.
#pragma once

#include <string>

#include "platform/temp_folder.h"

namespace pelmora::test {

class ScratchFolder {
 public:
  // A new folder in the temporary folder; Path() is empty when none can be made.
  ScratchFolder() : m_folder("pelmora-test-") {}

  const std::string& Path() const { return m_folder.Path(); }
  // The path of a file below the folder.
  std::string File(const std::string& name) const { return Path() + "/" + name; }
  std::string operator/(const std::string& name) const { return File(name); }

  // Writes a file (and its folders) below the folder; returns its path.
  std::string Write(const std::string& name, const std::string& text) const;

 private:
  pelmora::PrivateTempFolder m_folder;
};

}  // namespace pelmora::test
