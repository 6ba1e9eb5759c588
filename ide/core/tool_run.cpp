#include "ide/core/tool_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "ide/core/owned_threads.h"
#include "platform/process.h"

namespace obrenta {

std::vector<std::string> CLineCutter::Feed(std::string_view bytes) {
  for (char c : bytes)
    if (c != '\0') m_pending += c;
  std::vector<std::string> lines;
  for (;;) {
    // The earliest line end counts: LF, CR LF, or a lone CR.
    size_t cr = m_pending.find('\r');
    size_t lf = m_pending.find('\n');
    std::string line;
    bool replaceNext = false;
    if (lf != std::string::npos && (cr == std::string::npos || lf < cr)) {
      line = m_pending.substr(0, lf);
      m_pending.erase(0, lf + 1);
    } else if (cr != std::string::npos) {
      if (cr + 1 == m_pending.size()) break;  // the next bytes may bring its LF
      line = m_pending.substr(0, cr);
      bool pair = m_pending[cr + 1] == '\n';
      m_pending.erase(0, pair ? cr + 2 : cr + 1);
      replaceNext = !pair;
    } else {
      break;
    }
    lines.push_back(m_replace ? "\r" + line : line);
    m_replace = replaceNext;
  }
  return lines;
}

std::vector<std::string> CLineCutter::Finish() {
  std::vector<std::string> lines;
  if (!m_pending.empty()) lines.push_back(std::move(m_pending));
  m_pending.clear();
  m_replace = false;
  return lines;
}

namespace {

struct RunRecord {
  int readFd = -1;
  int stopFd = -1;  // readable once the runs are to stop
  pid_t pid = -1;
  int kind = 0;
  IToolSink* sink = nullptr;
};

// Waits until the run's output has bytes (or has ended); false when the runs
// are to stop.
bool WaitForOutput(const RunRecord& run) {
  pollfd fds[2] = {{run.readFd, POLLIN, 0}, {run.stopFd, POLLIN, 0}};
  for (;;) {
    int n = ::poll(fds, run.stopFd >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 || !(fds[1].revents & POLLIN);
  }
}

// Ends a run that is to stop: its process group goes, and the child is reaped.
void KillRun(const RunRecord& run) {
  ::kill(-run.pid, SIGKILL);
  pelmora::WaitForChild(run.pid);
  ::close(run.readFd);
}

// The reader thread: posts every line, then the end notice.
void ReadOutput(const RunRecord& run) {
  CLineCutter cutter;
  char buffer[1024];
  int readError = 0;
  for (;;) {
    if (!WaitForOutput(run)) {
      KillRun(run);
      return;
    }
    ssize_t n = ::read(run.readFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readError = errno;
    if (n <= 0) break;
    for (auto& line : cutter.Feed(std::string_view(buffer, static_cast<size_t>(n))))
      run.sink->PostLine(std::move(line), run.kind);
  }
  ::close(run.readFd);
  for (auto& line : cutter.Finish()) run.sink->PostLine(std::move(line), run.kind);

  // A child ended by a signal counts as failed with 128 plus the signal number.
  int exitCode = pelmora::WaitForChild(run.pid).Code();
  if (readError != 0) exitCode = readError;
  run.sink->PostFinished(exitCode, run.kind);
}

// The child with the pipe as standard output and standard error, no standard
// input, and a process group of its own, so that stopping the run reaches the
// programs it starts as well.
pelmora::ChildCommand ChildOf(const ToolCommand& command) {
  pelmora::ChildCommand child;
  child.argv = command.argv;
  child.workingFolder = command.workingFolder;
  child.ownProcessGroup = true;
  child.nullInput = true;
  child.output = child.errors = pelmora::ChildStream::kPipe;
  return child;
}

}  // namespace

int CToolRun::Start(const ToolCommand& command, int kind, IToolSink& sink) {
  pelmora::StartedChild child = pelmora::StartChild(ChildOf(command));
  if (child.error) {
    // A pipe that cannot be made posts nothing; a program that cannot
    // start posts its end.
    if (child.error.step != pelmora::ProcessStep::kPipe) sink.PostFinished(child.error.code, kind);
    return child.error.code;
  }
  COwnedThreads& threads = COwnedThreads::Instance();
  RunRecord run{child.outputFd, threads.StopFd(), child.pid, kind, &sink};
  if (int error = threads.Start([run] { ReadOutput(run); }); error != 0) {
    // No reader: close the read end so the child does not block on a full
    // pipe, and reap it.
    ::close(child.outputFd);
    pelmora::WaitForChild(child.pid);
    sink.PostFinished(error, kind);
    return error;
  }
  return 0;
}

void CToolRun::StopAll() { COwnedThreads::Instance().StopAll(); }

std::string FormatSystemErrorMessage(int error) { return pelmora::SystemErrorText(error); }

}  // namespace obrenta
