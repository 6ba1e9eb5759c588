// The program's own background threads: the readers of tool runs, the waits
// for programs opened in windows of their own, the terminal's reader. Each is
// kept here, so that the program's end can tell them all to stop and join
// them before the objects they use go away.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace obrenta {

class COwnedThreads {
 public:
  static COwnedThreads& Instance();
  ~COwnedThreads();

  // A descriptor that becomes readable when the threads are to stop (their
  // waits poll it beside what they wait for); -1 when it cannot be made.
  int StopFd();
  // Starts a thread that runs `work`; threads that have ended are joined on
  // the way. 0, or the system's error code when no thread could be started.
  int Start(std::function<void()> work);
  // Tells every thread to stop and joins them all. Threads started afterwards
  // run as before.
  void StopAll();

 private:
  COwnedThreads() = default;
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  std::mutex m_mutex;
  std::list<Entry> m_threads;
  int m_stop[2] = {-1, -1};
};

}  // namespace obrenta
