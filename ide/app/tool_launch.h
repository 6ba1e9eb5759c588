// Programs the environment opens and does not watch, such as the simulator,
// which needs a console of its own for its keys and its output.
#pragma once

#include <string>
#include <vector>

#include "ide/core/tool_run.h"

namespace obrenta {

// The argv that opens the command in a terminal emulator window
// ("x-terminal-emulator -e <argv>"), or the command itself when no terminal
// emulator is on the search path (it then runs attached to nothing).
std::vector<std::string> TerminalWindowArgv(const std::vector<std::string>& argv,
                                            bool haveTerminal);
// True when x-terminal-emulator is on the search path.
bool HaveTerminalEmulator();
// Starts the command in a terminal window without waiting for it; its end is
// collected in the background. 0, or the system error code of a failed start.
int LaunchInTerminalWindow(const ToolCommand& command);

}  // namespace obrenta
