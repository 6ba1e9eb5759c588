// The build's outputs, written under temporary names and put in place
// together once the build has succeeded, so that a refused, failed or
// interrupted build leaves every file as it was.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/staged_file.h"

namespace driver {

// How a failure to put an output in place is told.
enum class OutputKind {
  kBuilt,         // "cannot write file: <path>", as the linker says it
  kPreprocessed,  // "preprocessor: cannot write '<path>': <reason>"
};

class StagedOutputs {
 public:
  StagedOutputs() = default;
  ~StagedOutputs() { Discard(); }
  StagedOutputs(const StagedOutputs&) = delete;
  StagedOutputs& operator=(const StagedOutputs&) = delete;

  // A new temporary file for the output `path`, which a program of the build
  // then writes: beside the file that a write to `path` lands on, or, where
  // that folder takes no new file or the file is a device or a pipe, in the
  // temporary folder. Empty after a message when none can be made.
  std::string Stage(const std::string& path, OutputKind kind = OutputKind::kBuilt);

  // A base for the two files of the flash image, `bin` and `hex`, which the
  // resource builder writes as the base plus ".bin" and ".hex". Empty after
  // a message when none can be made.
  std::string StageImage(const std::string& bin, const std::string& hex);

  // Writes the output's temporary file whole. False after a message.
  bool Write(const std::string& path, std::string_view bytes);

  // The output is complete and is put in place by Publish.
  void Ready(const std::string& path);

  // The file `path` is removed by Publish (a link itself, not what it names).
  void RemoveOnPublish(const std::string& path);

  // Puts every ready output in place, then removes what is to be removed.
  // Outputs that must be copied (devices, folders that take no new file) go
  // first; the renames, which do not fail for want of room, follow. False
  // after a message naming the user's file when one fails; what is left is
  // discarded, and the renames already made are taken back: each replaced
  // file gets its name again, and a new one goes.
  bool Publish();

  // Removes every temporary file; nothing is put in place.
  void Discard();

  // Runs `step` with what it prints on standard error shown afterwards, the
  // temporary files named by the user's names; `alsoNamed` adds pairs of a
  // temporary name (a work files' base) and the user's name for it.
  using NamePairs = std::vector<std::pair<std::string, std::string>>;
  int NamingUserFiles(const std::function<int()>& step, const NamePairs& alsoNamed = {}) const;

 private:
  struct Output {
    std::string path;       // as the user named it
    std::string target;     // where a write to it lands
    std::string temporary;  // what the build writes
    std::unique_ptr<pelmora::StagedFile> staged;  // null for the image's pair
    bool beside = false;    // in the target's folder: put in place by a rename
    bool ready = false;
    OutputKind kind = OutputKind::kBuilt;
  };
  // A file that a rename replaced or made, until every output is in place.
  struct Replaced {
    std::string target;
    std::string kept;  // the old file's second name; empty when there was none
    bool existed = false;
  };
  Output* Find(const std::string& path);
  bool RenameAll();
  static void TakeBack(const std::vector<Replaced>& replaced);
  bool PutInPlace(Output& output);
  void Report(const Output& output, int error) const;
  static void RemoveTemporary(Output& output);

  std::vector<Output> outputs_;
  std::unique_ptr<pelmora::StagedFile> imageBase_;  // holds the image's base name
  std::vector<std::string> removals_;
};

}  // namespace driver
