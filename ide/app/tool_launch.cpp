#include "ide/app/tool_launch.h"

#include <cerrno>

#include "ide/core/owned_threads.h"
#include "ide/core/terminal_programs.h"
#include "platform/process.h"

namespace obrenta {

TerminalLaunch LaunchInTerminalWindow(const ToolCommand& command) {
  if (command.argv.empty() || command.argv[0].empty()) return {false, ENOENT};
  const TerminalProgram* terminal = FindTerminal(IsProgramOnPath);
  if (!terminal) return {true, 0};
  pelmora::ChildCommand child;
  child.argv = TerminalArgv(*terminal, command.argv);
  child.workingFolder = command.workingFolder;
  pelmora::StartedChild started = pelmora::StartChild(child);
  if (started.error) return {false, started.error.code};
  // The child is reaped when it ends; at the program's end the wait stops
  // and the child goes on alone.
  COwnedThreads& threads = COwnedThreads::Instance();
  threads.Start(
      [pid = started.pid, stopFd = threads.StopFd()] { pelmora::WaitForChildUnless(pid, stopFd); });
  return {};
}

}  // namespace obrenta
