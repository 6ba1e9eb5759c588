#include "driver/own_temp_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>

#include "driver/interruption.h"
#include "driver/staged_outputs.h"
#include "platform/private_folder.h"
#include "platform/temp_folder.h"
#include "preprocessor/embrith.h"

namespace driver {

namespace {

constexpr char kPrefix[] = "keelo-";
// The entries the build and the programs it runs make in its folder: the
// preprocessed files, the resource builder's and the preprocessor's work
// folders, the private folder for outputs written where they stand.
const std::string kOwnEntries[] = {
    std::string(kPreprocessedPrefix) + "*", std::string(kResourceWorkPrefix) + "*",
    std::string(kPreprocessorWorkPrefix) + "*", std::string(kStagingPrefix) + "*"};

struct OwnFolder {
  std::string users;  // the temporary folder as the user set it
  pelmora::LockedFolder folder;
  int signalSlot = -1;
};

OwnFolder& Own() {
  static OwnFolder own;
  return own;
}

}  // namespace

void UseOwnTempFolder() {
  OwnFolder& own = Own();
  if (own.folder.IsMade()) return;
  own.users = pelmora::TempFolder();
  const int at = open(own.users.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return;
  pelmora::RemoveAbandonedFolders(at, kPrefix);
  if (own.folder.Create(at, kPrefix)) {
    for (const std::string& entry : kOwnEntries) own.folder.Note(entry);
    own.signalSlot = RemoveOnSecondSignal(own.folder);
    setenv("TMPDIR", (own.users + "/" + own.folder.Name()).c_str(), 1);
    std::atexit(RemoveOwnTempFolder);
  }
  close(at);
}

void RemoveOwnTempFolder() {
  OwnFolder& own = Own();
  if (!own.folder.IsMade()) return;
  ForgetOnSecondSignal(own.signalSlot);
  own.signalSlot = -1;
  own.folder.Remove();
  setenv("TMPDIR", own.users.c_str(), 1);
}

std::string UsersTempFolder() {
  const OwnFolder& own = Own();
  return own.folder.IsMade() ? own.users : pelmora::TempFolder();
}

}  // namespace driver
