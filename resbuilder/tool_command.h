// Running the Sonaveth tools and judging their results by their output files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gastrel {

struct FileStatus {
  bool exists = false;
  int64_t lastWrite = 0;  // nanoseconds since the epoch
};

// Whether `path` names an existing file (a folder does not count) and its
// last-write time.
FileStatus GetFileStatus(const std::string& path);

// True when both files exist and `output` is not older than `input`.
bool OutputIsCurrent(const std::string& output, const std::string& input);

// How a tool run ended.
enum class ToolRun {
  kSucceeded,  // it exited with status 0
  kFailed,     // it exited with another status, after its own message
  kNotRun,     // the tool file is missing, it could not start, or a signal ended it
};

// Runs the tool argv[0] with the arguments that follow, its standard output
// discarded and its standard error shared with ours, and waits for it. Open
// C-library streams are flushed first. When the tool file does not exist
// nothing is run. A tool that could not start or was ended by a signal is
// reported on standard error ("resource: cannot run <tool>: <reason>",
// "resource: <tool> was ended by signal <n>"). Whatever its outputs' times
// say, only kSucceeded lets them count as the run's work.
ToolRun ExecuteToolCommand(const std::vector<std::string>& argv);

// "%06Xh": a flash address as the tools' command lines write it.
std::string ToolAddress(uint32_t address);

}  // namespace gastrel
