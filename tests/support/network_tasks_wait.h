// Waiting until the transfers posted to the network threads have run. Those
// threads run tasks side by side, so one task posted after them proves
// nothing; one task on every thread at once does: each thread took it only
// after finishing what it held, and tasks start in posting order.
// Header-only: for the binaries that link the browser side's tasks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "platform/cef/browser/cef_runnable.h"
#include "platform/cef/browser/cef_task.h"
#include "tests/support/main_loop_wait.h"

namespace testing_support {

// Runs the UI loop meanwhile, for the answers those tasks send there.
inline void WaitForNetworkTasks() {
  struct Barrier {
    std::mutex lock;
    std::condition_variable all_in;
    int arrived = 0;
    std::atomic<int> left{kNetworkThreadCount};
  };
  auto barrier = std::make_shared<Barrier>();
  for (int i = 0; i < kNetworkThreadCount; ++i) {
    CefPostTask(TID_NETWORK, NewCefRunnableFunction([barrier] {
                  std::unique_lock<std::mutex> hold(barrier->lock);
                  if (++barrier->arrived == kNetworkThreadCount) barrier->all_in.notify_all();
                  barrier->all_in.wait(hold,
                                       [&] { return barrier->arrived == kNetworkThreadCount; });
                  --barrier->left;
                }));
  }
  ASSERT_TRUE(PumpUntil([barrier] { return barrier->left.load() == 0; }));
}

}  // namespace testing_support
