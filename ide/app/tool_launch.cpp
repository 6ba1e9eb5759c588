#include "ide/app/tool_launch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "ide/core/owned_threads.h"
#include "platform/process.h"

namespace obrenta {

namespace {

const char kTerminalEmulator[] = "x-terminal-emulator";

bool IsExecutableOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    size_t colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + std::string(name);
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace

bool HaveTerminalEmulator() { return IsExecutableOnPath(kTerminalEmulator); }

std::vector<std::string> TerminalWindowArgv(const std::vector<std::string>& argv,
                                            bool haveTerminal) {
  if (!haveTerminal) return argv;
  std::vector<std::string> result{kTerminalEmulator, "-e"};
  result.insert(result.end(), argv.begin(), argv.end());
  return result;
}

int LaunchInTerminalWindow(const ToolCommand& command) {
  if (command.argv.empty() || command.argv[0].empty()) return ENOENT;
  bool haveTerminal = HaveTerminalEmulator();
  pelmora::ChildCommand child;
  child.argv = TerminalWindowArgv(command.argv, haveTerminal);
  child.workingFolder = command.workingFolder;
  // Without a window the program gets no console: its input is empty.
  child.nullInput = !haveTerminal;
  pelmora::StartedChild started = pelmora::StartChild(child);
  if (started.error) return started.error.code;
  // The child is reaped when it ends; at the program's end the wait stops
  // and the child goes on alone.
  COwnedThreads& threads = COwnedThreads::Instance();
  threads.Start(
      [pid = started.pid, stopFd = threads.StopFd()] { pelmora::WaitForChildUnless(pid, stopFd); });
  return 0;
}

}  // namespace obrenta
