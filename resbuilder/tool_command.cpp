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
  return out.exists && in.exists && out.lastWrite >= in.lastWrite;
}

bool ExecuteToolCommand(const std::vector<std::string>& argv) {
  std::fflush(nullptr);
  if (argv.empty() || !GetFileStatus(argv[0]).exists) return true;
  pelmora::ChildCommand command;
  command.argv = argv;
  command.searchPath = false;
  command.output = pelmora::ChildStream::kNull;
  const pelmora::ChildRun run = pelmora::RunChild(command);
  if (!run.error) return true;
  const std::string line =
      "resource: cannot run " + argv[0] + ": " + pelmora::DescribeProcessError(run.error) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return false;
}

std::string ToolAddress(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%06Xh", address);
  return text;
}

}  // namespace gastrel
