// The way from the tool runs' reader threads to the Output pane. Lines are
// queued on any thread and shown on the user-interface thread in slices of
// bounded size, so that the window keeps answering whatever a tool prints.
// What the pane shows and what waits for it stay within a bound together:
// the oldest lines go first, and a notice at the top of the pane says so,
// once until the pane is cleared. A line longer than the pane shows at once
// is shown cut, its first part with a mark; its whole text is kept as long
// as the pane shows it.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace obrenta {

// What the pane does with its text to show the next slice, in this order.
struct OutputSlice {
  // Put kDroppedLinesNotice as a line of its own at the top of the pane.
  bool addNotice = false;
  // Lines kept at the top whatever goes (the notice once it is shown).
  size_t keptTopLines = 0;
  // Delete this many of the oldest output lines (those after the kept ones).
  size_t dropLines = 0;
  // Delete the last line shown: the first new line replaces it.
  bool replaceLast = false;
  // Lines to append, each ending with CR LF; a long line cut (ShownTextOf).
  std::string text;
  // More lines wait for the next slice.
  bool more = false;
};

class COutputFeed {
 public:
  struct Limits {
    size_t maxBytes;               // of the lines shown and queued, their CR LF counted
    size_t maxLines;               // lines shown and queued
    size_t sliceBytes;             // new text of one slice (at least one line goes)
    size_t shownLineBytes = 2000;  // of a line the pane shows; the rest waits for Copy
  };
  static constexpr Limits kDefaultLimits{4u << 20, 50000, 64u << 10, 2000};
  static const char kDroppedLinesNotice[];

  explicit COutputFeed(Limits limits = kDefaultLimits) : m_limits(limits) {}

  // Any thread: queues a line (a leading "\r": it replaces the last line
  // shown or queued); trailing white space is dropped. True when nothing was
  // queued before, so the user-interface thread is to be woken.
  bool Push(std::string line);
  // The user-interface thread: the next slice; an empty one when nothing waits.
  // Its text is put in room (cleared), which a caller passes back slice after
  // slice so that the text's memory is taken once.
  OutputSlice TakeSlice(std::string room = {});
  bool HasQueued() const;
  // The user-interface thread: the whole text of the line the pane shows as
  // its line paneLine (counted from 0) when that line is shown cut; none for
  // a line shown whole, the notice, or a line the pane is yet to drop.
  std::optional<std::string> WholeLine(size_t paneLine) const;
  size_t ShownLineBytes() const { return m_limits.shownLineBytes; }
  // The pane was emptied: nothing is shown and nothing waits any more.
  void Clear();

 private:
  void DropOldest();
  size_t LineCount() const { return m_shown.size() + m_queue.size(); }

  // An output line the pane shows.
  struct ShownLine {
    size_t bytes;       // of its whole text, CR LF included
    std::string whole;  // its whole text when it is shown cut, else empty
  };

  const Limits m_limits;
  mutable std::mutex m_mutex;
  std::deque<ShownLine> m_shown;
  std::deque<std::string> m_queue;
  size_t m_bytes = 0;                // of m_shown and m_queue together
  bool m_queueReplacesLast = false;  // the first queued line replaces the last one shown
  size_t m_dropPending = 0;          // shown lines the next slice deletes
  bool m_dropped = false;            // lines were dropped since the pane was cleared
  bool m_noticeShown = false;
};

}  // namespace obrenta
