// The temporary folder and private folders in it.
#pragma once

#include <string>

namespace pelmora {

// $TMPDIR, else /tmp; without a trailing slash.
std::string TempFolder();

// A new folder only the user can enter, in the temporary folder, named by the
// prefix and a unique part; empty when it cannot be made.
std::string MakePrivateTempFolder(const std::string& prefix);

// A private temporary folder (as above) that is removed, with everything in
// it, when the object ends. Path() is empty when none could be made.
class PrivateTempFolder {
 public:
  explicit PrivateTempFolder(const std::string& prefix);
  ~PrivateTempFolder();
  PrivateTempFolder(const PrivateTempFolder&) = delete;
  PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace pelmora
