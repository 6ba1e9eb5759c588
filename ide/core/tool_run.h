// Tool runs: a child process whose standard output and standard error share
// one pipe, read by a thread of its own that cuts the text into lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ide/core/tool_kind.h"

namespace obrenta {

// Cuts a run's output into lines. A line ends at the first of LF, CR LF or a
// lone CR; the line after a lone CR carries a leading "\r" (it replaces the
// line before).
// A CR at the very end of what has arrived waits for the next bytes, which may
// bring its LF.
class CLineCutter {
 public:
  // Adds bytes and returns the lines they complete. NUL bytes are dropped.
  std::vector<std::string> Feed(std::string_view bytes);
  // At the end of the output: what is left, unchanged (no leading "\r"), or
  // nothing when nothing is left.
  std::vector<std::string> Finish();

 private:
  std::string m_pending;
  bool m_replace = false;
};

// The child program and how it is started.
struct ToolCommand {
  std::vector<std::string> argv;  // argv[0] is the program; searched on PATH without a "/"
  std::string workingFolder;      // empty: the environment's current directory
};

class CToolRun {
 public:
  // Starts the child (in a process group of its own) and its reader thread.
  // Lines and the end notice go to sink, which must outlive the run or the
  // next StopAll. Returns 0 on success, else the system error code: a failed
  // process start has already posted PostFinished with that code; a failed
  // pipe creation posts nothing.
  static int Start(const ToolCommand& command, int kind, IToolSink& sink);
  // Ends every run still going before the objects its thread uses go away
  // (the program's end): the run's process group is killed, nothing more is
  // posted, and every reader thread has ended when this returns. The other
  // threads of COwnedThreads are stopped and joined with them.
  static void StopAll();
};

// The system's message text for an error code.
std::string FormatSystemErrorMessage(int error);

}  // namespace obrenta
