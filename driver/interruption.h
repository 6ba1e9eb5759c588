// SIGINT, SIGTERM and SIGHUP during a build: the signal is noted, the build
// stops at its next step, removes its temporary files, writes nothing, and
// then ends by the signal. A second signal ends the process at once.
#pragma once

namespace driver {

// Notes the signals from now on (those not ignored).
void NoteInterruptions();

// Whether such a signal came.
bool Interrupted();

// Ends the process by the signal that came.
[[noreturn]] void EndByTheSignal();

// Holds the signals back while it lives: a step that must not be cut in
// two (putting the outputs in place) runs whole.
class SignalsHeldBack {
 public:
  SignalsHeldBack();
  ~SignalsHeldBack();
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;
};

}  // namespace driver
