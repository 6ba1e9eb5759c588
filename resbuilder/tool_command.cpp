#include "resbuilder/tool_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>

extern char** environ;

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

void ExecuteToolCommand(const std::vector<std::string>& argv) {
  std::fflush(nullptr);
  if (argv.empty() || !GetFileStatus(argv[0]).exists) return;

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return;
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string ToolAddress(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%06Xh", address);
  return text;
}

}  // namespace gastrel
