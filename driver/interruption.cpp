#include "driver/interruption.h"

#include <fcntl.h>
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
