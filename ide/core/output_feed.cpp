#include "ide/core/output_feed.h"

#include "ide/core/long_output_line.h"
#include "ide/core/text_util.h"

namespace obrenta {

namespace {

constexpr size_t kLineEndBytes = 2;  // every line of the pane ends with CR LF

}  // namespace

const char COutputFeed::kDroppedLinesNotice[] =
    "-- Earlier lines were dropped; the pane keeps the latest output --";

bool COutputFeed::Push(std::string text) {
  bool replaces = text.starts_with('\r');
  if (replaces) text.erase(0, 1);
  text.resize(TrimRight(text).size());
  std::lock_guard lock(m_mutex);
  bool wasEmpty = m_queue.empty();
  if (replaces && !m_queue.empty()) {
    // A queued line that is replaced before it is shown is never shown.
    m_bytes -= m_queue.back().size();
    m_queue.back() = std::move(text);
    m_bytes += m_queue.back().size();
  } else {
    // On an empty pane a replacing line becomes the first line.
    if (replaces && !m_shown.empty()) m_queueReplacesLast = true;
    m_bytes += text.size() + kLineEndBytes;
    m_queue.push_back(std::move(text));
  }
  while (LineCount() > 1 && (m_bytes > m_limits.maxBytes || LineCount() > m_limits.maxLines))
    DropOldest();
  return wasEmpty;
}

void COutputFeed::DropOldest() {
  m_dropped = true;
  if (!m_shown.empty()) {
    m_bytes -= m_shown.front().bytes;
    m_shown.pop_front();
    ++m_dropPending;
    // The line a queued one was to replace is gone already.
    if (m_shown.empty()) m_queueReplacesLast = false;
    return;
  }
  m_bytes -= m_queue.front().size() + kLineEndBytes;
  m_queue.pop_front();
}

OutputSlice COutputFeed::TakeSlice(std::string room) {
  std::lock_guard lock(m_mutex);
  OutputSlice slice;
  room.clear();
  slice.text = std::move(room);
  slice.addNotice = m_dropped && !m_noticeShown;
  m_noticeShown = m_noticeShown || m_dropped;
  slice.keptTopLines = m_noticeShown ? 1 : 0;
  slice.dropLines = m_dropPending;
  m_dropPending = 0;
  if (m_queue.empty()) return slice;
  slice.replaceLast = m_queueReplacesLast;
  m_queueReplacesLast = false;
  if (slice.replaceLast) {
    m_bytes -= m_shown.back().bytes;
    m_shown.pop_back();
  }
  do {
    std::string& line = m_queue.front();
    ShownLine shown{line.size() + kLineEndBytes, {}};
    if (line.size() > m_limits.shownLineBytes) {
      slice.text.append(ShownTextOf(line, m_limits.shownLineBytes));
      shown.whole = std::move(line);
    } else {
      slice.text.append(line);
    }
    slice.text.append("\r\n");
    m_shown.push_back(std::move(shown));
    m_queue.pop_front();
  } while (!m_queue.empty() && slice.text.size() < m_limits.sliceBytes);
  slice.more = !m_queue.empty();
  return slice;
}

bool COutputFeed::HasQueued() const {
  std::lock_guard lock(m_mutex);
  return !m_queue.empty() || m_dropPending > 0 || (m_dropped && !m_noticeShown);
}

std::optional<std::string> COutputFeed::WholeLine(size_t paneLine) const {
  std::lock_guard lock(m_mutex);
  // The pane shows the notice (once shown), then the lines it is yet to
  // drop, then m_shown.
  size_t before = (m_noticeShown ? 1 : 0) + m_dropPending;
  if (paneLine < before || paneLine - before >= m_shown.size()) return std::nullopt;
  const ShownLine& line = m_shown[paneLine - before];
  if (line.whole.empty()) return std::nullopt;
  return line.whole;
}

void COutputFeed::Clear() {
  std::lock_guard lock(m_mutex);
  m_shown.clear();
  m_queue.clear();
  m_bytes = 0;
  m_queueReplacesLast = false;
  m_dropPending = 0;
  m_dropped = m_noticeShown = false;
}

}  // namespace obrenta
