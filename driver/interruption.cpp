#include "driver/interruption.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace driver {

namespace {

const int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t noted = 0;

void Note(int signal) { noted = signal; }

sigset_t InterruptionSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kInterruptions) sigaddset(&set, s);
  return set;
}

}  // namespace

void NoteInterruptions() {
  for (int s : kInterruptions) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = Note;
    handler.sa_flags = SA_RESTART | SA_RESETHAND;  // a second one ends the process
    sigemptyset(&handler.sa_mask);
    sigaction(s, &handler, nullptr);
  }
}

bool Interrupted() { return noted != 0; }

void EndByTheSignal() {
  const int signal = noted != 0 ? noted : SIGTERM;
  std::signal(signal, SIG_DFL);
  sigset_t set = InterruptionSet();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

SignalsHeldBack::SignalsHeldBack() {
  sigset_t set = InterruptionSet();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

SignalsHeldBack::~SignalsHeldBack() {
  sigset_t set = InterruptionSet();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace driver
