#include "driver/staged_outputs.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "driver/interruption.h"
#include "platform/caller_descriptors.h"
#include "platform/folder_listing.h"
#include "platform/link_rule.h"
#include "platform/path_names.h"
#include "platform/regular_file.h"
#include "platform/staged_file.h"
#include "platform/temp_folder.h"
#include "platform/user_files.h"

namespace driver {

namespace {

// Where a replaced file moves inside the private folder where a file system
// cannot exchange two names at once.
constexpr char kAsideFolder[] = "aside";
// An output that no descriptor names (-1 is a descriptor name that is not
// the caller's).
constexpr int kNoDescriptor = -2;

// A write that failed (EINTR: one that a second signal stopped).
bool IsWriteFailure(int error) { return pelmora::IsWriteFailure(error) || error == EINTR; }

// Whether a failure to make a new entry means that the folder takes none, so
// that an existing file can only be written where it stands. (A full disk is
// not such a case.)
bool NoNewEntryAllowed(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Makes sure that `length` bytes from the start of the file can be written
// without running out of room. The room is set aside without changing the
// file; where the file system cannot do that, `fill` is set when the file
// must grow first (with zero bytes, a change that truncating takes back).
bool ReserveRoom(int fd, off_t oldSize, size_t length, bool& fill) {
  fill = false;
  if (length == 0) return true;
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) == 0) return true;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
  fill = static_cast<off_t>(length) > oldSize;
  return true;
}

// Grows the file with zero bytes from `oldSize` to `length`.
bool FillWithZeros(int fd, off_t oldSize, size_t length) {
  const std::string zeros(65536, '\0');
  for (off_t at = oldSize; at < static_cast<off_t>(length);) {
    const size_t piece =
        std::min(zeros.size(), static_cast<size_t>(length) - static_cast<size_t>(at));
    if (!pelmora::WriteAt(fd, std::string_view(zeros.data(), piece), at)) return false;
    at += static_cast<off_t>(piece);
  }
  return true;
}

// Writes what the target, of the file type `kind`, takes at once: a socket
// is never waited on, and a pipe or FIFO (whose description may wait, as a
// pipe of the caller's does) gets no more than the system takes whole once
// it has room. `full` tells whether the target took less than it was given:
// the writer now waits for its reader.
ssize_t WriteWithoutWaiting(int fd, mode_t kind, std::string_view bytes, bool& full) {
  size_t piece = bytes.size();
  ssize_t n;
  if (S_ISSOCK(kind)) {
    n = send(fd, bytes.data(), piece, MSG_DONTWAIT | MSG_NOSIGNAL);
  } else {
    if (S_ISFIFO(kind)) piece = std::min<size_t>(piece, PIPE_BUF);
    n = write(fd, bytes.data(), piece);
  }
  full = n < 0 ? errno == EAGAIN || errno == EWOULDBLOCK : static_cast<size_t>(n) < piece;
  return n;
}

// Writes the bytes into a device, a FIFO or a descriptor, which may wait
// for a reader. The write itself never waits: the wait is one that a signal
// ends, so that a second one held meanwhile always stops it (EINTR). The
// first one held once it has waited says so; `kind` is the target's file
// type, `shown` names the output.
bool WriteUnlessStopped(int fd, mode_t kind, std::string_view bytes, const std::string& shown) {
  bool waited = false, told = false;
  const auto tell = [&] {
    if (told) return;
    told = true;
    std::fprintf(stderr, "waiting for the reader of %s; a second signal stops\n", shown.c_str());
    std::fflush(stderr);
  };
  while (!bytes.empty()) {
    if (!WaitToWrite(fd, waited, tell)) return false;
    bool full = false;
    const ssize_t n = WriteWithoutWaiting(fd, kind, bytes, full);
    waited = waited || full;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Gives the files that a killed build had moved aside in its private folder
// `abandoned` (named `name` in the folder `holder`, shown as `shown`) their
// names again. One whose name is taken (the new file went in place before
// the kill) stays where it is, and the message says where.
void PutBackMovedAside(int holder, const std::string& shown, int abandoned,
                       const std::string& name) {
  const int aside =
      openat(abandoned, kAsideFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (aside < 0) return;
  std::vector<std::string> names;
  pelmora::ForEachEntryName(aside, [&](const char* entry) { names.push_back(entry); });
  for (const std::string& entry : names) {
    const char* moved = entry.c_str();
    if (renameat2(aside, moved, holder, moved, RENAME_NOREPLACE) == 0) continue;
    struct stat info;
    if ((errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) &&
        fstatat(holder, moved, &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
        renameat(aside, moved, holder, moved) == 0)
      continue;
    std::fprintf(stderr,
                 "kept '%s': a build that was killed had moved '%s' aside, and that name is "
                 "taken now\n",
                 pelmora::Joined(shown, name + "/" + kAsideFolder + "/" + entry).c_str(),
                 pelmora::Joined(shown, entry).c_str());
  }
  close(aside);
  unlinkat(abandoned, kAsideFolder, AT_REMOVEDIR);
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

// A folder that holds outputs, open as resolved, and the build's private
// folder in it.
struct StagedOutputs::Folder {
  dev_t device = 0;
  ino_t inode = 0;
  int fd = -1;        // O_PATH
  std::string shown;  // as text, for messages
  pelmora::LockedFolder staging;
  int signalSlot = -1;  // the private folder's place on the list of a second signal
  int aside = -1;       // the folder for replaced files inside it, once made
  ~Folder() {
    ForgetOnSecondSignal(signalSlot);
    CloseIfOpen(aside);
    staging.Remove();
    CloseIfOpen(fd);
  }
};

struct StagedOutputs::Output {
  std::string path;  // as the user named it
  OutputKind kind = OutputKind::kBuilt;
  int descriptor = kNoDescriptor;  // an output named by a descriptor: the caller's number
  Folder* folder = nullptr;   // the folder that holds it (none for a descriptor)
  std::string name;           // its name there
  bool inPlace = false;       // written where it stands, never renamed over
  Folder* staging = nullptr;  // the folder whose private folder holds the staged file
  std::string stagedName;
  std::string stagedPath;  // for the program that writes it
  bool ready = false;
  std::string why;  // a refusal by the rule for shared folders

  // While it is put in place.
  int target = -1;       // in place: the open target
  mode_t targetKind = 0;  // in place: its file type
  bool regular = false;  // in place: a regular file, whose old bytes are kept
  std::string bytes;     // in place: what is written
  int saved = -1;        // in place: a copy of what it held, in the private folder
  off_t oldSize = 0;
  bool fill = false;      // in place: must grow with zero bytes first
  bool existed = false;   // renamed: a file it replaces
  ino_t stagedInode = 0;  // renamed: the staged file
  enum class Done {
    kNothing,
    kFilled,
    kWritten,
    kExchanged,
    kMovedAside,
    kRenamed
  } done = Done::kNothing;
};

// Where an output lands, as Resolve found it.
struct StagedOutputs::Resolution {
  std::string path;
  Folder* folder = nullptr;  // none: it leads nowhere, is refused or is a descriptor
  std::string name;
  int descriptor = kNoDescriptor;  // the caller's descriptor it names; -1: one not the caller's
  std::string why;  // a refusal by the rule for shared folders
  int error = 0;
};

StagedOutputs::StagedOutputs() = default;
StagedOutputs::~StagedOutputs() { Discard(); }

StagedOutputs::Folder* StagedOutputs::FolderOf(int fd, const std::string& shown) {
  struct stat info;
  if (fstat(fd, &info) != 0) {
    close(fd);
    return nullptr;
  }
  for (auto& folder : folders_)
    if (folder->device == info.st_dev && folder->inode == info.st_ino &&
        folder.get() != tempStaging_) {
      close(fd);
      return folder.get();
    }
  auto folder = std::make_unique<Folder>();
  folder->device = info.st_dev;
  folder->inode = info.st_ino;
  folder->fd = fd;
  folder->shown = shown;
  folders_.push_back(std::move(folder));
  return folders_.back().get();
}

// Makes the private folder in `folder`; one beside outputs first removes
// those of killed builds there, each file it had moved aside put back. The
// build's temporary folder holds a private folder of its own, which goes
// with it.
bool StagedOutputs::MakeStaging(Folder& folder, bool besideOutputs) {
  if (folder.staging.IsMade()) return true;
  if (besideOutputs)
    pelmora::RemoveAbandonedFolders(folder.fd, kStagingPrefix,
                                    [&](int abandoned, const std::string& name) {
                                      PutBackMovedAside(folder.fd, folder.shown, abandoned, name);
                                    });
  if (!folder.staging.Create(folder.fd, kStagingPrefix, besideOutputs)) return false;
  folder.signalSlot = RemoveOnSecondSignal(folder.staging);
  return true;
}

StagedOutputs::Folder* StagedOutputs::TempStaging() {
  if (tempStaging_) return tempStaging_;
  const std::string shown = pelmora::TempFolder();
  const int fd = open(shown.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto folder = std::make_unique<Folder>();
  folder->fd = fd;
  folder->shown = shown;
  if (!MakeStaging(*folder, false)) return nullptr;
  folders_.push_back(std::move(folder));
  tempStaging_ = folders_.back().get();
  return tempStaging_;
}

// The private folder as the programs of the build reach it: through the
// build's own descriptor, so that no name on the way can be changed under
// them; by its path where the system shows no descriptors.
std::string StagedOutputs::StagingPath(const Folder& folder) const {
  const std::string byDescriptor =
      "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(folder.staging.Fd());
  struct stat info;
  if (stat(byDescriptor.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return byDescriptor;
  return folder.shown + "/" + folder.staging.Name();
}

// Resolves the output and decides how it goes in place. False (errno set,
// `why` for a refusal by the rule for shared folders) when it cannot.
bool StagedOutputs::Place(Output& output) {
  if (!TakeResolution(output)) return false;
  if (output.descriptor != kNoDescriptor) {  // the caller's descriptor, or none at all
    output.inPlace = true;
    return output.descriptor >= 0;
  }
  for (const auto& other : outputs_)
    if (other->folder == output.folder && other->name == output.name) {
      errno = EEXIST;
      return false;
    }
  struct stat info;
  const bool exists =
      fstatat(output.folder->fd, output.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (exists && !S_ISREG(info.st_mode)) {  // a device, a FIFO
    output.inPlace = true;
    return true;
  }
  // A file that may not be written is not replaced either.
  if (exists && faccessat(output.folder->fd, output.name.c_str(), W_OK, AT_EACCESS) != 0)
    return false;
  if (MakeStaging(*output.folder)) return true;
  if (!exists || !NoNewEntryAllowed(errno)) return false;
  output.inPlace = true;
  return true;
}

// Where the output lands: resolved the first time it is asked for, then
// as found.
const StagedOutputs::Resolution& StagedOutputs::ResolutionOf(const std::string& path) {
  for (const Resolution& known : resolutions_)
    if (known.path == path) return known;
  Resolution resolution;
  resolution.path = path;
  pelmora::OutputPlace place;
  if (!pelmora::ResolveOutputPlace(path, place, resolution.why)) {
    resolution.error = errno;
  } else if (place.descriptorFolder) {
    resolution.descriptor = pelmora::CallersDescriptorAt(place.folder, place.name);
    resolution.error = resolution.descriptor >= 0 ? 0 : errno;
    close(place.folder);
  } else {
    resolution.folder = FolderOf(place.folder, place.shownFolder);
    resolution.name = place.name;
    resolution.error = resolution.folder ? 0 : errno;
  }
  resolutions_.push_back(std::move(resolution));
  return resolutions_.back();
}

bool StagedOutputs::Resolve(const std::string& path, std::string& why) {
  why = ResolutionOf(path).why;
  return why.empty();
}

bool StagedOutputs::NamesDeviceOrDescriptor(const std::string& path) {
  const Resolution& place = ResolutionOf(path);
  if (place.descriptor != kNoDescriptor) return true;
  struct stat info;
  return place.folder &&
         fstatat(place.folder->fd, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode));
}

// Gives the output the folder and name that Resolve found. False (errno
// set, `why` for a refusal) when it found none.
bool StagedOutputs::TakeResolution(Output& output) {
  const Resolution& known = ResolutionOf(output.path);
  output.folder = known.folder;
  output.name = known.name;
  output.descriptor = known.descriptor;
  output.why = known.why;
  errno = known.error;
  return known.folder != nullptr || known.descriptor != kNoDescriptor;
}

std::string StagedOutputs::Stage(const std::string& path, OutputKind kind) {
  auto output = std::make_unique<Output>();
  output->path = path;
  output->kind = kind;
  const bool placed = Place(*output);
  output->staging = !placed ? nullptr : output->inPlace ? TempStaging() : output->folder;
  if (!output->staging) {
    Report(*output, errno);
    return "";
  }
  // A staged file's name is the build's own: no entry of the private folder
  // (its mark, the folder for replaced files) takes it, and files staged in
  // the temporary folder come from outputs of any folder.
  const std::string name = output->descriptor >= 0 ? "descriptor" : output->name;
  output->stagedName = std::to_string(outputs_.size()) + "." + name;
  output->stagedPath = StagingPath(*output->staging) + "/" + output->stagedName;
  output->staging->staging.Note(output->stagedName);
  outputs_.push_back(std::move(output));
  return outputs_.back()->stagedPath;
}

std::string StagedOutputs::StageImage(const std::string& bin, const std::string& hex) {
  if (Stage(bin).empty()) return "";
  Output& binary = *outputs_.back();
  if (Stage(hex).empty()) return "";
  Output& text = *outputs_.back();
  // The tool names both files after one base in the private folder of the
  // ".bin"; a file named otherwise, or in another folder, moves to its own
  // place before anything changes.
  const std::string folder = StagingPath(*binary.staging) + "/";
  const std::string base = pelmora::ChangeExtension(binary.stagedName, "");
  binary.stagedName = base + ".bin";
  binary.stagedPath = folder + binary.stagedName;
  text.staging = binary.staging;
  text.stagedName = base + ".hex";
  text.stagedPath = folder + text.stagedName;
  binary.staging->staging.Note(binary.stagedName);
  binary.staging->staging.Note(text.stagedName);
  return folder + base;
}

StagedOutputs::Output* StagedOutputs::Find(const std::string& path) {
  for (auto& output : outputs_)
    if (output->path == path) return output.get();
  return nullptr;
}

bool StagedOutputs::Write(const std::string& path, std::string_view bytes) {
  Output* output = Find(path);
  if (!output) return false;
  const int fd = openat(output->staging->staging.Fd(), output->stagedName.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool written = fd >= 0 && pelmora::WriteAll(fd, {bytes});
  int error = errno;
  if (fd >= 0 && close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) Report(*output, error);
  return written;
}

void StagedOutputs::Ready(const std::string& path) {
  if (Output* output = Find(path)) output->ready = true;
}

void StagedOutputs::Report(const Output& output, int error) const {
  if (!output.why.empty())
    std::fprintf(stderr, "Cannot write '%s': %s\n", output.path.c_str(), output.why.c_str());
  else if (output.kind == OutputKind::kPreprocessed)
    std::fprintf(stderr, "preprocessor: cannot write '%s': %s\n", output.path.c_str(),
                 std::strerror(error));
  else
    std::fprintf(stderr, "%s: %s: %s\n",
                 IsWriteFailure(error) ? "cannot write file" : "cannot create file",
                 output.path.c_str(), std::strerror(error));
}

// Opens the target, keeps what it holds and sets room aside for the new
// bytes. A FIFO is opened without waiting for a reader: one without a reader
// fails here, before anything changed.
bool StagedOutputs::PrepareInPlace(Output& output) {
  const int staged = pelmora::OpenRegularFileIn(output.staging->staging.Fd(), output.stagedName);
  const bool read = staged >= 0 && pelmora::ReadUpTo(staged, SIZE_MAX, output.bytes);
  if (staged >= 0) close(staged);
  if (!read) return false;
  if (output.descriptor >= 0) {
    output.target = fcntl(output.descriptor, F_DUPFD_CLOEXEC, 3);
    struct stat opened;
    if (output.target < 0 || fstat(output.target, &opened) != 0) return false;
    output.targetKind = opened.st_mode & S_IFMT;
    return true;
  }
  struct stat info;
  if (fstatat(output.folder->fd, output.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  if (!pelmora::EntryMayBeWritten(output.folder->fd, output.name, output.folder->shown,
                                  output.why) ||
      S_ISLNK(info.st_mode) || S_ISDIR(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : EACCES;
    return false;
  }
  output.regular = S_ISREG(info.st_mode);
  const int access = output.regular ? O_RDWR : O_WRONLY | O_NONBLOCK;
  output.target =
      openat(output.folder->fd, output.name.c_str(), access | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  struct stat opened;
  if (output.target < 0 || fstat(output.target, &opened) != 0) return false;
  if (opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
    errno = EAGAIN;  // replaced meanwhile
    return false;
  }
  output.targetKind = opened.st_mode & S_IFMT;
  if (!output.regular) return true;  // stays non-blocking: its writes never wait
  output.oldSize = opened.st_size;
  return SaveOldBytes(output) &&
         ReserveRoom(output.target, output.oldSize, output.bytes.size(), output.fill);
}

// Keeps what a file written where it stands holds, for taking it back: a
// copy beside its staged file, on disk (holes stay holes). Where none can
// be made (no room), the output is refused before anything changed.
bool StagedOutputs::SaveOldBytes(Output& output) {
  pelmora::LockedFolder& staging = output.staging->staging;
  const std::string name = output.stagedName + ".old";
  staging.Note(name);
  output.saved =
      openat(staging.Fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  return output.saved >= 0 && pelmora::KeepOldBytes(output.target, output.saved, output.oldSize);
}

// Gives a file written where it stands its old bytes again: those the new
// bytes covered, then the length and what lay beyond it.
void StagedOutputs::RestoreOldBytes(const Output& output) {
  pelmora::PutBackOldBytes(output.saved, output.target, output.oldSize,
                           static_cast<off_t>(output.bytes.size()));
}

// Brings the staged file to the private folder beside its target, under its
// staged name: the image tool's second file may have been written beside the
// first, in another folder.
bool StagedOutputs::Relocate(Output& output) {
  if (output.staging == output.folder) return true;
  const int to = output.folder->staging.Fd();
  const int staged = pelmora::OpenRegularFileIn(output.staging->staging.Fd(), output.stagedName);
  std::string bytes;
  const bool read = staged >= 0 && pelmora::ReadUpTo(staged, SIZE_MAX, bytes);
  if (staged >= 0) close(staged);
  if (!read) return false;
  output.folder->staging.Note(output.stagedName);
  const int fd = openat(to, output.stagedName.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = pelmora::WriteAll(fd, {bytes});
  const int error = errno;
  if (close(fd) != 0 || !written) {
    errno = written ? errno : error;
    return false;
  }
  output.staging = output.folder;
  return true;
}

// Checks the target again and gives the staged file the rights it takes: the
// replaced file's, else those of a new file.
bool StagedOutputs::PrepareRename(Output& output) {
  if (!Relocate(output)) return false;
  const int staging = output.folder->staging.Fd();
  struct stat info, staged;
  output.existed = fstatat(output.folder->fd, output.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  if (output.existed &&
      (!S_ISREG(info.st_mode) ||
       !pelmora::EntryMayBeWritten(output.folder->fd, output.name, output.folder->shown,
                                   output.why) ||
       faccessat(output.folder->fd, output.name.c_str(), W_OK, AT_EACCESS) != 0)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : EACCES;
    return false;
  }
  const mode_t mode = output.existed ? info.st_mode & 07777 : pelmora::NewFileMode();
  if (fchmodat(staging, output.stagedName.c_str(), mode, 0) != 0 ||
      fstatat(staging, output.stagedName.c_str(), &staged, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  output.stagedInode = staged.st_ino;
  Folder& folder = *output.folder;
  if (!output.existed || folder.aside >= 0) return true;
  if (mkdirat(staging, kAsideFolder, 0700) != 0 && errno != EEXIST) return false;
  folder.aside = openat(staging, kAsideFolder, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return folder.aside >= 0;
}

bool StagedOutputs::Prepare(Output& output) {
  return output.inPlace ? PrepareInPlace(output) : PrepareRename(output);
}

// The new file takes the target's name. A replaced file changes places with
// it in one step, where the file system can (taking its staged name);
// elsewhere it first moves aside into the private folder, under its own name.
bool StagedOutputs::Rename(Output& output) {
  Folder& folder = *output.folder;
  const int staging = folder.staging.Fd();
  const char* staged = output.stagedName.c_str();
  const char* name = output.name.c_str();
  if (output.existed) {
    if (renameat2(staging, staged, folder.fd, name, RENAME_EXCHANGE) == 0) {
      output.done = Output::Done::kExchanged;
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    if (renameat(folder.fd, name, folder.aside, name) != 0) return false;
    output.done = Output::Done::kMovedAside;
    return renameat(staging, staged, folder.fd, name) == 0;
  }
  if (renameat2(staging, staged, folder.fd, name, RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    if (renameat(staging, staged, folder.fd, name) != 0) return false;
  }
  output.done = Output::Done::kRenamed;
  return true;
}

void StagedOutputs::TakeBack(Output& output) {
  const int error = errno;
  Folder* folder = output.folder;
  const char* staged = output.stagedName.c_str();
  const char* name = output.name.c_str();
  struct stat info;
  switch (output.done) {
    case Output::Done::kNothing: break;
    case Output::Done::kFilled: ftruncate(output.target, output.oldSize); break;
    case Output::Done::kWritten:
      if (output.regular) RestoreOldBytes(output);
      break;
    case Output::Done::kExchanged:
      renameat2(folder->staging.Fd(), staged, folder->fd, name, RENAME_EXCHANGE);
      break;
    case Output::Done::kMovedAside:
      if (fstatat(folder->fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          info.st_ino == output.stagedInode)
        renameat(folder->fd, name, folder->staging.Fd(), staged);
      renameat(folder->aside, name, folder->fd, name);
      break;
    case Output::Done::kRenamed:
      if (fstatat(folder->fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          info.st_ino == output.stagedInode)
        unlinkat(folder->fd, name, 0);
      break;
  }
  output.done = Output::Done::kNothing;
  errno = error;
}

// The changes, in an order that leaves what cannot be taken back first: the
// room of files written in place, the devices, FIFOs and descriptors, the
// files written in place, the renames. False after a message, with what was
// done taken back.
bool StagedOutputs::Change(std::vector<Output*>& ready) {
  std::vector<Output*> done;
  auto fail = [&](Output& output) {
    const int error = errno;
    for (auto it = done.rbegin(); it != done.rend(); ++it) TakeBack(**it);
    TakeBack(output);
    Report(output, error);
    return false;
  };
  for (Output* output : ready) {
    if (!output->inPlace || !output->fill) continue;
    output->done = Output::Done::kFilled;
    if (!FillWithZeros(output->target, output->oldSize, output->bytes.size())) return fail(*output);
    done.push_back(output);
  }
  for (Output* output : ready) {
    if (!output->inPlace || output->regular) continue;
    if (!WriteUnlessStopped(output->target, output->targetKind, output->bytes, output->path))
      return fail(*output);
  }
  for (Output* output : ready) {
    if (!output->inPlace || !output->regular) continue;
    output->done = Output::Done::kWritten;
    if (!pelmora::WriteAt(output->target, output->bytes, 0) ||
        ftruncate(output->target, static_cast<off_t>(output->bytes.size())) != 0)
      return fail(*output);
    if (std::find(done.begin(), done.end(), output) == done.end()) done.push_back(output);
  }
  for (Output* output : ready) {
    if (output->inPlace) continue;
    if (!Rename(*output)) return fail(*output);
    done.push_back(output);
  }
  return true;
}

Placing StagedOutputs::Publish() {
  std::vector<Output*> ready;
  for (auto& output : outputs_)
    if (output->ready) ready.push_back(output.get());
  if (ready.empty()) {
    Discard();
    return Placing::kPlaced;
  }
  for (Output* output : ready) {
    if (Prepare(*output)) continue;
    Report(*output, errno);
    Discard();
    return Placing::kFailed;
  }
  if (!HoldSignalsFromNow()) {
    Discard();
    return Placing::kInterrupted;
  }
  const bool placed = Change(ready);
  Discard();
  return placed ? Placing::kPlaced : Placing::kFailed;
}

void StagedOutputs::Discard() {
  for (auto& output : outputs_) {
    CloseIfOpen(output->target);
    CloseIfOpen(output->saved);
  }
  outputs_.clear();
  resolutions_.clear();
  folders_.clear();  // each private folder goes with what it holds
  tempStaging_ = nullptr;
}

int StagedOutputs::NamingUserFiles(const std::function<int()>& step,
                                   const NamePairs& alsoNamed) const {
  std::fflush(stderr);
  int capture = memfd_create("keelo-messages", MFD_CLOEXEC);
  int saved = capture >= 0 ? dup(2) : -1;
  if (saved < 0 || dup2(capture, 2) < 0) {
    if (saved >= 0) close(saved);
    if (capture >= 0) close(capture);
    return step();
  }
  int result = step();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  char buffer[4096];
  ssize_t n;
  off_t offset = 0;
  while ((n = pread(capture, buffer, sizeof buffer, offset)) > 0) {
    text.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
  close(capture);
  // The longest temporary name first: a base is the start of its files' names.
  NamePairs names = alsoNamed;
  for (const auto& output : outputs_) names.emplace_back(output->stagedPath, output->path);
  std::sort(names.begin(), names.end(),
            [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  for (const auto& [temporary, user] : names)
    for (size_t at = 0;
         !temporary.empty() && (at = text.find(temporary, at)) != std::string::npos;) {
      text.replace(at, temporary.size(), user);
      at += user.size();
    }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  return result;
}

}  // namespace driver
