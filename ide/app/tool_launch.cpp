#include "ide/app/tool_launch.h"

#include <signal.h>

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
  // and the child goes on alone. Without a thread to wait for it, the start
  // is undone and told as failed, so no ended child is left unreaped.
  COwnedThreads& threads = COwnedThreads::Instance();
  int error = threads.Start(
      [pid = started.pid, stopFd = threads.StopFd()] { pelmora::WaitForChildUnless(pid, stopFd); });
  if (error == 0) return "";
  ::kill(started.pid, SIGKILL);
  pelmora::WaitForChild(started.pid);
  return ToolStartErrorText({child.argv, child.workingFolder},
                            {error, pelmora::ProcessStep::kStart});
}

}  // namespace obrenta
