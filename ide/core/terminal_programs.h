// The terminal emulators that can open a window for a program that needs a
// console of its own (the simulator, run by Go): which one is used and how
// each is told to run a command.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace obrenta {

struct TerminalProgram {
  std::string name;                    // the program, looked up on the search path
  std::vector<std::string> runOption;  // what goes before the command's own argv
};

// The terminals in the order they are tried: the system's chosen one
// (x-terminal-emulator), then the common ones.
const std::vector<TerminalProgram>& KnownTerminals();

// The first known terminal that `isInstalled` accepts, none when none does.
const TerminalProgram* FindTerminal(const std::function<bool(const std::string&)>& isInstalled);

// True when the name is an executable file in a folder of PATH.
bool IsProgramOnPath(std::string_view name);

// The argv that opens the command's argv in a window of the terminal.
std::vector<std::string> TerminalArgv(const TerminalProgram& terminal,
                                      const std::vector<std::string>& argv);

// What the user is told when no known terminal is installed.
std::string NoTerminalMessage();

}  // namespace obrenta
