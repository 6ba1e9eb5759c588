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

// Runs the tool argv[0] with the arguments that follow, its standard output
// discarded and its standard error shared with ours, and waits for it. Open
// C-library streams are flushed first. When the tool file does not exist
// nothing is run. The exit status is not returned: callers judge a run by the
// files it leaves. False when the tool exists but could not be run, after
// "resource: cannot run <tool>: <reason>" on standard error; its outputs are
// then not current, whatever their times say.
bool ExecuteToolCommand(const std::vector<std::string>& argv);

// "%06Xh": a flash address as the tools' command lines write it.
std::string ToolAddress(uint32_t address);

}  // namespace gastrel
