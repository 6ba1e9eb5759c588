// Programs the environment opens and does not watch, such as the simulator,
// which needs a console of its own for its keys and its output.
#pragma once

#include <string>

#include "ide/core/tool_run.h"

namespace obrenta {

// Starts the command in a window of the first known terminal program on the
// search path, without waiting for it; its end is collected in the background.
// Empty, or the message for the user: no terminal program is installed
// (nothing started), or the start failed.
std::string LaunchInTerminalWindow(const ToolCommand& command);

}  // namespace obrenta
