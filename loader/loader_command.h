// Quarlet's front end: command line, HEX file, download, exit code.
#pragma once

namespace quarlet {

// Runs the loader on a command line; the exit code (0 success or usage,
// otherwise the number of the reported error).
int RunLoader(int argc, char** argv);

}  // namespace quarlet
