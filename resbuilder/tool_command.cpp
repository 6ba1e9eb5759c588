/*
 * Starts an external tool, waits for it and sorts the outcome into success, failure or no run. The
 * file status decides first: if argv[0] is missing or a folder, no child is made. The same status
 * serves to compare the ages of two files.
 */
#include "resbuilder/tool_command.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/process.h"

namespace gastrel {

FileStatus GetFileStatus(const std::string& path) {
  FileStatus status;
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return status;
  status.exists = true;
  status.lastWrite = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return status;
}

bool OutputIsCurrent(const std::string& output, const std::string& input) {
  const FileStatus out = GetFileStatus(output);
  const FileStatus in = GetFileStatus(input);
  // Equal times count as current.
  return out.exists && in.exists && out.lastWrite >= in.lastWrite;
}

namespace {

void PrintLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

ToolRun ExecuteToolCommand(const std::vector<std::string>& argv) {
  // Text still in our buffers comes out ahead of the tool's messages.
  std::fflush(nullptr);
  if (argv.empty() || !GetFileStatus(argv[0]).exists) return ToolRun::kNotRun;
  pelmora::ChildCommand command;
  command.argv = argv;
  command.searchPath = false;
  command.output = pelmora::ChildStream::kNull;
  const pelmora::ChildRun run = pelmora::RunChild(command);
  if (run.error) {
    PrintLine("resource: cannot run " + argv[0] + ": " + pelmora::DescribeProcessError(run.error) +
              "\n");
    return ToolRun::kNotRun;
  }
  // This comes before the exit code, which says nothing about a tool ended by a signal.
  if (run.exit.signal != 0) {
    PrintLine("resource: " + argv[0] + " was ended by signal " + std::to_string(run.exit.signal) +
              "\n");
    return ToolRun::kNotRun;
  }
  return run.exit.exitCode == 0 ? ToolRun::kSucceeded : ToolRun::kFailed;
}

std::string ToolAddress(uint32_t address) {
  // Six digits are a minimum; eight, the h and the terminator still fit.
  char text[16];
  std::snprintf(text, sizeof text, "%06Xh", address);
  return text;
}

}  // namespace gastrel
