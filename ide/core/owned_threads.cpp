/*
 * Keeps each background thread in a list beside a flag that is set when its work returns; Start
 * joins those flagged, StopAll wakes the others through a pipe and joins them.
 */
#include "ide/core/owned_threads.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

namespace obrenta {

COwnedThreads& COwnedThreads::Instance() {
  static COwnedThreads threads;
  return threads;
}

COwnedThreads::~COwnedThreads() { StopAll(); }

int COwnedThreads::StopFd() {
  std::lock_guard lock(m_mutex);
  if (m_stop[0] < 0 && ::pipe2(m_stop, O_CLOEXEC | O_NONBLOCK) != 0) m_stop[0] = m_stop[1] = -1;
  return m_stop[0];
}

int COwnedThreads::Start(std::function<void()> work) {
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(m_mutex);
  m_threads.remove_if([](Entry& entry) {
    if (!*entry.ended) return false;
    entry.thread.join();
    return true;
  });
  // The entry goes in before the thread exists: if push_back threw with a running thread in hand,
  // that thread's destructor would end the program.
  m_threads.push_back({std::thread(), ended});
  try {
    m_threads.back().thread = std::thread([work = std::move(work), ended] {
      work();
      *ended = true;
    });
  } catch (const std::system_error& e) {
    m_threads.pop_back();
    return e.code().value();
  }
  return 0;
}

void COwnedThreads::StopAll() {
  std::list<Entry> threads;
  {
    std::lock_guard lock(m_mutex);
    threads.swap(m_threads);
    if (m_stop[1] >= 0) (void)!::write(m_stop[1], "x", 1);
  }
  // Joined without the lock, since work still running may call StopFd or Start, which take it.
  for (Entry& entry : threads) entry.thread.join();
  // The stop notice is drained, so that later threads run as before.
  std::lock_guard lock(m_mutex);
  char byte;
  while (m_stop[0] >= 0 && ::read(m_stop[0], &byte, 1) > 0) {}
}

}  // namespace obrenta
