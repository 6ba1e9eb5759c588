#include "platform/terminal_settings.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace pelmora {
namespace {

// The kept settings, where a signal handler can reach them. A slot's fields
// are written before it is marked active.
struct KeptTerminal {
  volatile std::sig_atomic_t active = 0;
  int fd = -1;
  int action = TCSANOW;
  int flags = 0;
  termios settings{};
};
KeptTerminal g_kept[4];

const int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Async-signal-safe: tcsetattr and fcntl only.
void PutBack(KeptTerminal& kept) {
  if (!kept.active) return;
  kept.active = 0;
  tcsetattr(kept.fd, kept.action, &kept.settings);
  fcntl(kept.fd, F_SETFL, kept.flags);
}

void PutBackAll() {
  for (KeptTerminal& kept : g_kept) PutBack(kept);
}

// Puts the terminals back, then lets the signal do what it would have done.
void OnTerminatingSignal(int signal) {
  const int savedErrno = errno;
  PutBackAll();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  errno = savedErrno;
}

void PutBackOnEveryExit() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  std::atexit(PutBackAll);
  for (int s : kTerminatingSignals) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = OnTerminatingSignal;
    sigemptyset(&handler.sa_mask);
    sigaction(s, &handler, nullptr);
  }
}

KeptTerminal* Find(int fd) {
  for (KeptTerminal& kept : g_kept)
    if (kept.active && kept.fd == fd) return &kept;
  return nullptr;
}

}  // namespace

bool KeepTerminalSettings(int fd, int action) {
  if (Find(fd)) {
    errno = EBUSY;
    return false;
  }
  KeptTerminal* free = nullptr;
  for (KeptTerminal& kept : g_kept)
    if (!kept.active && !free) free = &kept;
  if (!free) {
    errno = EMFILE;
    return false;
  }
  termios settings{};
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || tcgetattr(fd, &settings) != 0) return false;
  PutBackOnEveryExit();
  free->fd = fd;
  free->action = action;
  free->flags = flags;
  free->settings = settings;
  free->active = 1;
  return true;
}

void PutBackTerminalSettings(int fd) {
  if (KeptTerminal* kept = Find(fd)) PutBack(*kept);
}

}  // namespace pelmora
