// Terminal settings given back as they were. A program that changes a
// terminal it was handed (raw keys on a console, a binary serial line) puts
// the settings back on every way out: when it is done with the terminal, at
// exit, and on the usual terminating signals.
#pragma once

namespace pelmora {

// Keeps the settings of terminal `fd` as they are now: its termios record and
// the status flags of its open file (O_NONBLOCK, which the file's other
// holders share). They are put back by PutBackTerminalSettings, at the exit
// of the process, or on SIGINT, SIGTERM, SIGHUP or SIGQUIT (unless ignored),
// after which the signal does what it would have done. `action` is the
// tcsetattr action that puts them back (TCSANOW, TCSAFLUSH). False (errno
// set) when fd is no terminal, its settings are kept already, or four
// terminals are kept.
bool KeepTerminalSettings(int fd, int action);

// Puts the kept settings of fd back and forgets them; nothing when none are
// kept.
void PutBackTerminalSettings(int fd);

}  // namespace pelmora
