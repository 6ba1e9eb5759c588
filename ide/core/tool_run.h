// Tool runs: a child process whose standard output and standard error share
// one pipe, read by a thread of its own that cuts the text into lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ide/core/tool_kind.h"
#include "platform/process.h"

namespace obrenta {

// Cuts a run's output into lines. A line ends at the first of LF, CR LF or a
// lone CR; the line after a lone CR carries a leading "\r" (it replaces the
// line before).
// A CR at the very end of what has arrived waits for the next bytes, which may
// bring its LF. A line that reaches kMaxLineBytes without an end is cut there
// and its rest goes on as the next line (which replaces nothing), so a program
// that never ends a line costs bounded memory and time in proportion to what
// it prints.
class CLineCutter {
 public:
  static constexpr size_t kMaxLineBytes = 64 * 1024;

  // Adds bytes and returns the lines they complete. NUL bytes are dropped.
  std::vector<std::string> Feed(std::string_view bytes);
  // At the end of the output: what is left, unchanged (no leading "\r"), or
  // nothing when nothing is left.
  std::vector<std::string> Finish();

 private:
  // Hands out the line so far; the next line replaces it when replaceNext.
  void EndLine(std::vector<std::string>& lines, bool replaceNext);

  std::string m_line;        // the line so far, without its end
  bool m_crPending = false;  // a CR came last: its LF may follow
  bool m_replace = false;    // the line so far replaces the one before
};

// The child program and how it is started.
struct ToolCommand {
  std::vector<std::string> argv;  // argv[0] is the program; searched on PATH without a "/"
  std::string workingFolder;      // empty: the environment's current directory
};

// What becomes of a run that still runs when the program ends.
enum class RunAtExit {
  kStop,   // the toolkit's own runs: the run's process group is asked to end
           // (SIGTERM), and ended (SIGKILL) when the run's program has not
           // ended a few seconds later
  kLeave,  // programs of the user's own (user tools): they go on, and what
           // they still print is read and dropped by a program of its own
};

class CToolRun {
 public:
  // Starts the child (in a process group of its own) and its reader thread.
  // Lines and the end notice go to sink, which must outlive the run or the
  // next StopAll. Returns no error on success; otherwise a failed process
  // start has already posted PostFinished with the error's code, and a failed
  // pipe creation posts nothing.
  static pelmora::ProcessError Start(const ToolCommand& command, int kind, IToolSink& sink,
                                     RunAtExit atExit = RunAtExit::kStop);
  // The program's end: every run still going ends or is let go as its
  // RunAtExit says, before the objects its thread uses go away. Once the stop
  // notice is out a reader posts nothing more (a post already under way
  // completes first), a run's end is awaited only for the few seconds its
  // programs have to clean up (the runs end at the same time), and every
  // reader thread has ended when this returns. The other threads of COwnedThreads
  // are stopped and joined with them.
  static void StopAll();
  // The kinds of the runs whose reader threads are still going, each once,
  // in increasing order.
  static std::vector<int> RunningKinds();
};

// The system's message text for an error code.
std::string FormatSystemErrorMessage(int error);

}  // namespace obrenta
