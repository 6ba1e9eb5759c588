// Kinds of tool runs: index of a project's running flags and the tag that
// travels with every output line and end notice of a run.
#pragma once

#include <string>

namespace obrenta {

enum ToolKind : int {
  kToolNotice = 0,  // texts the environment posts itself
  kToolBuild = 1,
  kToolSyntaxCheck = 2,
  kToolDownload = 3,
  kToolUnused = 4,
  kToolDependencies = 5,
  kToolTags = 6,
  kToolKindCount = 7,
};

// Lines of kinds 0 to 3 are shown in the Output pane; the others are dropped.
inline bool IsShownInOutput(int kind) { return kind >= kToolNotice && kind <= kToolDownload; }

// Receiver of a run's output lines and its end notice. Both calls may come
// from a reader thread; the windows pass them on to the user-interface thread.
class IToolSink {
 public:
  virtual ~IToolSink() = default;
  // One line without its line end; a leading "\r" means that it replaces the
  // last line shown.
  virtual void PostLine(std::string line, int kind) = 0;
  // The child's exit code, or the system error code of a failed start.
  virtual void PostFinished(int exitCode, int kind) = 0;
};

}  // namespace obrenta
