#include "ide/core/owned_threads.h"

#include <poll.h>

#include <atomic>

#include <gtest/gtest.h>

namespace obrenta {
namespace {

// Threads that wait for the stop notice end and are joined by StopAll; the
// notice is gone afterwards, so later threads wait again.
TEST(OwnedThreadsTest, StopAllEndsAndJoinsEveryWaitingThread) {
  COwnedThreads& threads = COwnedThreads::Instance();
  int stopFd = threads.StopFd();
  ASSERT_GE(stopFd, 0);
  std::atomic<int> stopped{0};
  auto waitForStop = [stopFd, &stopped] {
    pollfd p{stopFd, POLLIN, 0};
    while (::poll(&p, 1, -1) <= 0) {}
    ++stopped;
  };
  for (int round = 1; round <= 2; ++round) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(threads.Start(waitForStop), 0);
    threads.StopAll();
    EXPECT_EQ(stopped, 3 * round);  // joined: every one has ended
    pollfd p{stopFd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);  // the notice was drained
  }
}

}  // namespace
}  // namespace obrenta
