// The files a build reads and writes, each in its role, and the check that
// nothing the build writes lands on another of them.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace driver {

enum class FileRole {
  kInput,           // a source named on the command line, or the run-time source
  kResponseFile,    // an @file whose words the command line took
  kResource,        // a -r file
  kHeader,          // a file the preprocessor read
  kObject,          // the linked image
  kFlashImage,      // the image's .bin
  kHexFile,         // the image's .hex
  kDebugLines,      // output.kdbg
  kKeptText,        // the preprocessed text kept with -p
  kDependencyList,  // -L
};

class BuildFiles {
 public:
  // `source` names the input whose preprocessed text a kKeptText file holds.
  void Add(const std::string& path, FileRole role, const std::string& source = "");

  // True when no file the build writes is also another file of the build
  // (another role's, or another output of its own role), by whatever name,
  // link or hard link, as the system resolves them; and when every output
  // may be reached and written by the system's rules for links, FIFOs and
  // files of other users in shared folders, as `mayWrite` tells (false
  // with the reason for a refusal).
  // Otherwise the first such file is reported on standard error and the
  // result is false.
  using OutputCheck = std::function<bool(const std::string& path, std::string& why)>;
  bool NoneOverwritten(const OutputCheck& mayWrite) const;

 private:
  // Where a path leads, taken when the file is added: the folder (as the
  // system resolves it) and name that a write to it lands on, and the
  // existing file it names (links followed).
  struct Identity {
    bool placed = false;  // false when its links cannot be followed
    dev_t folderDevice = 0;
    ino_t folderInode = 0;
    std::string name;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
  };
  struct File {
    std::string path;
    FileRole role;
    std::string source;
    Identity identity;
  };
  static Identity IdentityOf(const std::string& path);
  static bool SameFile(const Identity& a, const Identity& b);
  bool MayBeWrittenOver(const File& written, const File& other) const;
  bool FollowsLinks(const File& written, const OutputCheck& mayWrite) const;
  std::vector<File> files_;
};

// The names of the files a dependency list of the preprocessor holds, exactly
// as it wrote them; none when the list cannot be read.
std::vector<std::string> DependencyListFiles(const std::string& list);

}  // namespace driver
