#include "ide/core/tool_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "ide/core/owned_threads.h"
#include "platform/process.h"

namespace obrenta {

void CLineCutter::EndLine(std::vector<std::string>& lines, bool replaceNext) {
  if (m_replace) m_line.insert(m_line.begin(), '\r');
  // The line goes as it is; the next one gets room for as much at once.
  size_t room = m_line.size();
  lines.push_back(std::move(m_line));
  m_line = std::string();
  m_line.reserve(room);
  m_replace = replaceNext;
}

namespace {

// The position of the first c in bytes at or after from; bytes.size() when
// there is none.
size_t NextOf(std::string_view bytes, char c, size_t from) {
  const void* at = std::memchr(bytes.data() + from, c, bytes.size() - from);
  return at ? static_cast<size_t>(static_cast<const char*>(at) - bytes.data()) : bytes.size();
}

}  // namespace

std::vector<std::string> CLineCutter::Feed(std::string_view bytes) {
  std::vector<std::string> lines;
  // Where the next LF, CR and NUL are; each is looked for again only once
  // passed, so every byte is looked at a bounded number of times.
  size_t next[3] = {0, 0, 0};
  const char special[3] = {'\n', '\r', '\0'};
  size_t i = 0;
  while (i < bytes.size()) {
    char c = bytes[i];
    if (c == '\0') {
      ++i;
      continue;
    }
    if (m_crPending) {
      m_crPending = false;
      if (c == '\n') {  // CR LF
        EndLine(lines, false);
        ++i;
        continue;
      }
      EndLine(lines, true);  // a lone CR: the next line replaces this one
    }
    if (c == '\n' || c == '\r') {
      if (c == '\n') EndLine(lines, false);
      m_crPending = c == '\r';
      ++i;
      continue;
    }
    // Text up to the next line end (or NUL), taken in one piece, and cut
    // where the line is full.
    size_t end = bytes.size();
    for (int k = 0; k < 3; ++k) {
      if (next[k] <= i) next[k] = NextOf(bytes, special[k], i);
      end = std::min(end, next[k]);
    }
    while (i < end) {
      if (m_line.size() == kMaxLineBytes) EndLine(lines, false);
      size_t take = std::min(end - i, kMaxLineBytes - m_line.size());
      m_line.append(bytes.data() + i, take);
      i += take;
    }
  }
  return lines;
}

std::vector<std::string> CLineCutter::Finish() {
  std::vector<std::string> lines;
  if (m_crPending) m_line += '\r';
  if (!m_line.empty()) lines.push_back(std::move(m_line));
  m_line.clear();
  m_crPending = m_replace = false;
  return lines;
}

namespace {

// The kinds of the runs whose reader threads are going, counted by kind.
class CRunningKinds {
 public:
  void Add(int kind) {
    std::lock_guard lock(m_mutex);
    ++m_counts[kind];
  }
  void Remove(int kind) {
    std::lock_guard lock(m_mutex);
    if (--m_counts[kind] == 0) m_counts.erase(kind);
  }
  std::vector<int> Kinds() {
    std::lock_guard lock(m_mutex);
    std::vector<int> kinds;
    for (const auto& [kind, count] : m_counts) kinds.push_back(kind);
    return kinds;
  }

 private:
  std::mutex m_mutex;
  std::map<int, int> m_counts;
};

// Never destroyed: reader threads that the program's end joins (from the
// destructor of COwnedThreads, a static as well) still count themselves out.
CRunningKinds& Running() {
  static CRunningKinds* running = new CRunningKinds;
  return *running;
}

struct RunRecord {
  int readFd = -1;
  int stopFd = -1;  // readable once the runs are to stop
  pid_t pid = -1;
  int kind = 0;
  RunAtExit atExit = RunAtExit::kStop;
  IToolSink* sink = nullptr;
  std::string program;  // as the command names it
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

// How long the programs of a run that is to stop have to end after they are
// asked to, before they are ended.
constexpr std::chrono::seconds kStopGrace{5};

// The program that reads what a run that goes on alone still prints: named by
// its full path, so that it starts whatever PATH holds.
constexpr const char* kDrainProgram = "/bin/cat";

// Hands the output of a run that goes on alone to a program of its own that
// reads it to its end, so that what the run's programs still print does not
// break them; our copy is closed. That reader and the run are collected by
// the system once this program has ended. When the reader cannot start, the
// user is told on standard error (no window is left at the program's end),
// and our copy stays open for as long as this program lives: closing it would
// end the run's programs at their next line.
void DrainInBackground(const RunRecord& run) {
  pelmora::ChildCommand drain;
  drain.argv = {kDrainProgram};
  drain.searchPath = false;
  drain.inputFd = run.readFd;
  drain.output = drain.errors = pelmora::ChildStream::kNull;
  drain.ownProcessGroup = true;
  if (pelmora::ProcessError error = pelmora::StartChild(drain).error) {
    std::string text = "Obrenta: what \"" + run.program +
                       "\" still prints can no longer be read (" + kDrainProgram + ": " +
                       pelmora::DescribeProcessError(error) +
                       "); it may end when it prints once this program has ended.\n";
    (void)!::write(STDERR_FILENO, text.data(), text.size());
    return;
  }
  ::close(run.readFd);
}

// Ends a run that is to stop, or lets it go, as its RunAtExit says;
// readFd is still open when outputOpen.
void EndAtStop(const RunRecord& run, bool outputOpen) {
  if (run.atExit == RunAtExit::kLeave) {
    if (outputOpen) DrainInBackground(run);
    return;
  }
  pelmora::EndProcessGroup(run.pid, kStopGrace);
  if (outputOpen) ::close(run.readFd);
}

// The reader thread: posts every line, then the end notice; nothing once the
// runs are to stop.
void ReadOutput(const RunRecord& run) {
  CLineCutter cutter;
  char buffer[65536];
  int readError = 0;
  for (;;) {
    if (!WaitForOutput(run)) return EndAtStop(run, true);
    ssize_t n = ::read(run.readFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readError = errno;
    if (n <= 0) break;
    for (auto& line : cutter.Feed(std::string_view(buffer, static_cast<size_t>(n))))
      run.sink->PostLine(std::move(line), run.kind);
  }
  ::close(run.readFd);
  // A child may close its output and go on: its end is awaited only until
  // the runs are to stop.
  std::optional<pelmora::ChildExit> exit = pelmora::WaitForChildUnless(run.pid, run.stopFd);
  if (!exit) return EndAtStop(run, false);
  for (auto& line : cutter.Finish()) run.sink->PostLine(std::move(line), run.kind);
  // A child ended by a signal counts as failed with 128 plus the signal number.
  run.sink->PostFinished(readError != 0 ? readError : exit->Code(), run.kind);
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

pelmora::ProcessError CToolRun::Start(const ToolCommand& command, int kind, IToolSink& sink,
                                      RunAtExit atExit) {
  pelmora::StartedChild child = pelmora::StartChild(ChildOf(command));
  if (child.error) {
    // A pipe that cannot be made posts nothing; a program that cannot
    // start posts its end.
    if (child.error.step != pelmora::ProcessStep::kPipe) sink.PostFinished(child.error.code, kind);
    return child.error;
  }
  COwnedThreads& threads = COwnedThreads::Instance();
  RunRecord run{child.outputFd, threads.StopFd(), child.pid, kind, atExit, &sink, command.argv[0]};
  Running().Add(kind);
  if (int error = threads.Start([run] {
        ReadOutput(run);
        Running().Remove(run.kind);
      });
      error != 0) {
    // No reader: the run ends (or goes on alone) as at the program's end.
    Running().Remove(kind);
    EndAtStop(run, true);
    sink.PostFinished(error, kind);
    return {error, pelmora::ProcessStep::kStart};
  }
  return {};
}

void CToolRun::StopAll() { COwnedThreads::Instance().StopAll(); }

std::vector<int> CToolRun::RunningKinds() { return Running().Kinds(); }

std::string FormatSystemErrorMessage(int error) { return pelmora::SystemErrorText(error); }

}  // namespace obrenta
