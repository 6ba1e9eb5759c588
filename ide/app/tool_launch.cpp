#include "ide/app/tool_launch.h"

#include <cerrno>

#include "ide/core/owned_threads.h"
#include "ide/core/terminal_programs.h"
#include "ide/core/tool_commands.h"
#include "platform/process.h"

namespace obrenta {

std::string LaunchInTerminalWindow(const ToolCommand& command) {
  if (command.argv.empty() || command.argv[0].empty())
    return ToolStartErrorText(command, {ENOENT, pelmora::ProcessStep::kArguments});
  const TerminalProgram* terminal = FindTerminal(IsProgramOnPath);
  if (!terminal) return NoTerminalMessage();
  pelmora::ChildCommand child;
  child.argv = TerminalArgv(*terminal, command.argv);
  child.workingFolder = command.workingFolder;
  pelmora::StartedChild started = pelmora::StartChild(child);
  if (started.error) return ToolStartErrorText({child.argv, child.workingFolder}, started.error);
  // The child is reaped when it ends; at the program's end the wait stops
  // and the child goes on alone.
  COwnedThreads& threads = COwnedThreads::Instance();
  threads.Start(
      [pid = started.pid, stopFd = threads.StopFd()] { pelmora::WaitForChildUnless(pid, stopFd); });
  return "";
}

}  // namespace obrenta
