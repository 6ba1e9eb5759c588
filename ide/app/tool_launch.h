// Programs the environment opens and does not watch, such as the simulator,
// which needs a console of its own for its keys and its output.
#pragma once

#include "ide/core/tool_run.h"

namespace obrenta {

struct TerminalLaunch {
  bool noTerminal = false;  // no known terminal program is installed: nothing started
  int error = 0;            // the system error code of a failed start
};

// Starts the command in a window of the first known terminal program on the
// search path, without waiting for it; its end is collected in the background.
TerminalLaunch LaunchInTerminalWindow(const ToolCommand& command);

}  // namespace obrenta
