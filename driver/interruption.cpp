#include "driver/interruption.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/private_folder.h"
#include "platform/process.h"

namespace driver {

namespace {

const int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler does with a signal.
enum Phase : int {
  kStopping,  // the first is passed on and noted, a second ends the process
  kHolding,   // the outputs are changing: every signal is held
};

std::atomic<int> phase{kStopping};
std::atomic<int> noted{0};
std::atomic<int> held{0};  // the signals held since the outputs began to change

// The folders a second signal removes, as many as the build makes: a list
// that only grows, each entry made before the handler may see it. The
// descriptor of the folder that holds one (-1 once forgotten) and its name;
// the descriptor of the user's record (-1: none) and its note's name.
constexpr size_t kNameSize = 256;
struct FolderEntry {
  std::atomic<int> at{-1};
  char name[kNameSize];
  int records = -1;
  char note[kNameSize];
  FolderEntry* next = nullptr;
};
std::atomic<FolderEntry*> folders{nullptr};
std::atomic<int> folderCount{0};

// The entry of the slot `slot`; nullptr when there is none.
FolderEntry* FolderAt(int slot) {
  FolderEntry* entry = folders.load();
  for (int n = folderCount.load() - 1; entry && n > slot; --n) entry = entry->next;
  return entry;
}

[[noreturn]] void EndBy(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

// Ends what the build runs, removes its folders and ends the process.
[[noreturn]] void EndAtOnce(int signal) {
  pelmora::SignalChildren(SIGKILL, true);
  for (FolderEntry* entry = folders.load(); entry; entry = entry->next) {
    const int at = entry->at.load();
    if (at < 0) continue;
    pelmora::RemoveFolderTree(at, entry->name);
    if (entry->records >= 0) unlinkat(entry->records, entry->note, 0);
  }
  EndBy(signal);
}

void Handle(int signal) {
  const int error = errno;
  if (phase.load() == kHolding) {
    held.fetch_add(1);
    errno = error;
    return;
  }
  int none = 0;
  if (!noted.compare_exchange_strong(none, signal)) EndAtOnce(signal);
  pelmora::MarkStopping();
  pelmora::SignalChildren(signal);
  errno = error;
}

// Handles the signals from now on; `restart`: a system call they cut short
// starts again.
void Install(bool restart) {
  for (int s : kInterruptions) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = Handle;
    handler.sa_flags = restart ? SA_RESTART : 0;
    sigemptyset(&handler.sa_mask);
    for (int other : kInterruptions) sigaddset(&handler.sa_mask, other);
    sigaction(s, &handler, nullptr);
  }
}

}  // namespace

void NoteInterruptions() {
  pelmora::PrepareStopMark();
  Install(true);
}

bool Interrupted() { return noted.load() != 0; }

void EndByTheSignal() {
  const int signal = noted.load();
  EndBy(signal != 0 ? signal : SIGTERM);
}

bool HoldSignalsFromNow() {
  phase.store(kHolding);
  if (noted.load() != 0) {
    phase.store(kStopping);
    return false;
  }
  Install(false);  // a write that waits on a pipe then returns when one comes
  return true;
}

int HeldSignals() { return held.load(); }

bool WaitToWrite(int fd, bool& waited, const std::function<void()>& whileHeld) {
  sigset_t interruptions, before;
  sigemptyset(&interruptions);
  for (int s : kInterruptions) sigaddset(&interruptions, s);
  sigprocmask(SIG_BLOCK, &interruptions, &before);
  sigset_t during = before;
  for (int s : kInterruptions) sigdelset(&during, s);
  pollfd target = {fd, POLLOUT, 0};
  int ready = poll(&target, 1, 0);
  waited = waited || ready == 0;
  while (ready == 0 && held.load() < 2) {
    if (held.load() == 1) whileHeld();
    ready = ppoll(&target, 1, nullptr, &during);
    if (ready < 0 && errno == EINTR) ready = 0;
  }
  const bool stopped = held.load() >= 2;
  if (waited && held.load() == 1) whileHeld();  // one came with the room to write
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (stopped) errno = EINTR;
  return !stopped;
}

namespace {
void LetWriteFail(int) {}
}  // namespace

void IgnoreBrokenPipes() {
  // A handler that does nothing, not SIG_IGN, which the programs the build
  // starts would inherit.
  struct sigaction handler {};
  handler.sa_handler = LetWriteFail;
  handler.sa_flags = SA_RESTART;
  sigemptyset(&handler.sa_mask);
  sigaction(SIGPIPE, &handler, nullptr);
}

int RemoveOnSecondSignal(const pelmora::LockedFolder& folder) {
  int records = -1;
  std::string note;
  if (!folder.RecordedAt(records, note) || note.size() >= kNameSize) records = -1;
  if (folder.Name().size() >= kNameSize) return -1;
  const int copy = fcntl(folder.HolderFd(), F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return -1;
  auto* entry = new FolderEntry;  // kept to the end: the handler may be reading it
  std::strcpy(entry->name, folder.Name().c_str());
  if (records >= 0) std::strcpy(entry->note, note.c_str());
  entry->records = records;
  entry->at.store(copy);
  // The build adds its folders from one thread: the count names the slot.
  entry->next = folders.load();
  folders.store(entry);
  return folderCount.fetch_add(1);
}

void ForgetOnSecondSignal(int slot) {
  FolderEntry* entry = slot >= 0 ? FolderAt(slot) : nullptr;
  if (!entry) return;
  const int at = entry->at.exchange(-1);
  if (at >= 0) close(at);
}

}  // namespace driver
