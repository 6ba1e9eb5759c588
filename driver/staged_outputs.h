// The build's outputs from start to end. Each output is resolved once, by the
// rule for links in shared folders, to the folder that holds it and its name
// there; the build writes it in a private folder of its own (mode 0700,
// locked while the build runs) beside it, and it goes in place with the
// others only when the build has succeeded, so that a refused, failed or
// interrupted build leaves every file as it was.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/private_folder.h"

namespace driver {

// How the names of the build's private folders for its outputs begin.
constexpr char kStagingPrefix[] = ".keelo-";

// How a failure to put an output in place is told.
enum class OutputKind {
  kBuilt,         // "cannot write file: <path>: <reason>", as the linker says it
  kPreprocessed,  // "preprocessor: cannot write '<path>': <reason>"
};

// How putting the outputs in place ended.
enum class Placing {
  kPlaced,       // every ready output is in place
  kFailed,       // one could not be, after a message: every file is as it was
  kInterrupted,  // a signal came before anything changed: every file is as it was
};

class StagedOutputs {
 public:
  StagedOutputs();
  ~StagedOutputs();
  StagedOutputs(const StagedOutputs&) = delete;
  StagedOutputs& operator=(const StagedOutputs&) = delete;

  // Resolves the output `path`, once for the whole build: the folder it
  // lands in is held from now on, and Stage uses it. False, with `why` set,
  // when the rule for links and entries in shared folders refuses it; a
  // path that leads nowhere passes here and fails where it is staged.
  bool Resolve(const std::string& path, std::string& why);

  // Whether the output `path`, resolved as Resolve does, leads to a device
  // or names an open descriptor (one of the caller's or not).
  bool NamesDeviceOrDescriptor(const std::string& path);

  // Resolves the output `path` (unless Resolve did) and gives the path of the file that a
  // program of the build then writes for it, in the build's private folder
  // beside it; in the private folder in the temporary folder for an output
  // that is written where it stands: a device or a FIFO, an output named by
  // an open descriptor (/dev/stdout, /dev/fd/N), a file in a folder that
  // takes no new entry. Empty after a message when there is none.
  std::string Stage(const std::string& path, OutputKind kind = OutputKind::kBuilt);

  // The same for the two files of the flash image, `bin` and `hex`, which
  // the image tool writes as a base plus ".bin" and ".hex" in one private
  // folder: that base, or empty after a message.
  std::string StageImage(const std::string& bin, const std::string& hex);

  // Writes the output's staged file whole. False after a message.
  bool Write(const std::string& path, std::string_view bytes);

  // The output is complete and is put in place by Publish.
  void Ready(const std::string& path);

  // Puts every ready output in place. First everything that can fail
  // without changing a file: each target is opened or checked again, a file
  // written where it stands gets room for its new length and its old bytes
  // are copied to disk, into the private folder in the temporary folder.
  // Then, with the signals held, the changes: outputs written where they
  // stand (devices and descriptors first, which cannot be taken back), then
  // the renames, a replaced file moving into the private folder. Should one
  // fail, what was done is taken back. The private folders go.
  Placing Publish();

  // Removes every staged file and private folder; nothing is put in place.
  void Discard();

  // Runs `step` with what it prints on standard error shown afterwards, the
  // staged files named by the user's names; `alsoNamed` adds pairs of a
  // temporary name (a work files' base) and the user's name for it.
  using NamePairs = std::vector<std::pair<std::string, std::string>>;
  int NamingUserFiles(const std::function<int()>& step, const NamePairs& alsoNamed = {}) const;

 private:
  struct Folder;
  struct Output;
  struct Resolution;
  const Resolution& ResolutionOf(const std::string& path);
  bool TakeResolution(Output& output);
  bool Place(Output& output);
  Folder* FolderOf(int fd, const std::string& shown);
  Folder* TempStaging();
  bool MakeStaging(Folder& folder, bool besideOutputs = true);
  std::string StagingPath(const Folder& folder) const;
  Output* Find(const std::string& path);
  bool Prepare(Output& output);
  bool PrepareInPlace(Output& output);
  bool SaveOldBytes(Output& output);
  void RestoreOldBytes(const Output& output);
  bool PrepareRename(Output& output);
  bool Relocate(Output& output);
  bool Change(std::vector<Output*>& ready);
  bool Rename(Output& output);
  void TakeBack(Output& output);
  void Report(const Output& output, int error) const;

  std::vector<std::unique_ptr<Folder>> folders_;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::vector<Resolution> resolutions_;
  Folder* tempStaging_ = nullptr;
};

}  // namespace driver
