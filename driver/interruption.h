// SIGINT, SIGTERM and SIGHUP during a build. The first one is passed on to
// the program the build runs (the preprocessor, a resource tool), so that
// one that waits or works long ends at once; the build stops at its next
// step, removes its temporary files, writes nothing, and then ends by the
// signal. Once the first output has changed, every such signal is held: the
// outputs all go in place and the build ends as it would have. A second
// signal before that ends the programs the build runs and removes the
// build's folders, with every staged and temporary file in them, before the
// process ends.
#pragma once

#include <functional>

namespace pelmora {
class LockedFolder;
}

namespace driver {

// Notes the signals from now on (those not ignored). Call it before any
// thread or child starts.
void NoteInterruptions();

// Whether such a signal came (and was not held).
bool Interrupted();

// Ends the process by the signal that came.
[[noreturn]] void EndByTheSignal();

// From now on every such signal is held: the outputs are about to change.
// False, and nothing held, when a signal came before.
bool HoldSignalsFromNow();

// How many signals were held since. A system call that waits (a write into a
// pipe that nobody reads) returns EINTR when one comes; two are asked to stop
// it.
int HeldSignals();

// The private folder (with everything in it, and its note in the user's
// record) is removed when a second signal ends the process, however many
// there are. The slot to forget it by; -1 when it cannot be kept (a name too
// long, no descriptor left).
int RemoveOnSecondSignal(const pelmora::LockedFolder& folder);
void ForgetOnSecondSignal(int slot);

// Waits until the descriptor takes bytes, or a signal comes; the signals
// come in only inside the wait, so that none is missed between the look at
// the count held and the wait. `waited` tells whether the write has had to
// wait for the target (set here when it does); `whileHeld` is called whenever
// one signal is held once it has. False (errno EINTR) once two are held.
bool WaitToWrite(int fd, bool& waited, const std::function<void()>& whileHeld);

// A reader that went away fails the write (EPIPE) instead of ending the
// process. Programs the build starts get the system's default back.
void IgnoreBrokenPipes();

}  // namespace driver
