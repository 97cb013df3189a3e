#include "foundation/ordered_work_pool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/no_new_threads.h"

namespace {

// Opened once; waiting on it gives up after a while, so that a pool that
// never opens it fails the test instead of hanging it.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = true;
    changed_.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(20), [this] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Two jobs run side by side: the first waits for the second to begin, and
// still the first delivers first.
TEST(OrderedWorkPoolTest, JobsRunSideBySideAndDeliverInPostingOrder) {
  OrderedWorkPool pool(2, "test-pool");
  Gate second_began;
  std::mutex lock;
  std::vector<int> delivered;
  std::promise<void> all_delivered;
  auto deliver = [&](int n) {
    return [&, n] {
      std::lock_guard<std::mutex> hold(lock);
      delivered.push_back(n);
      if (delivered.size() == 3) all_delivered.set_value();
    };
  };
  std::atomic<bool> first_saw_second{false};
  ASSERT_TRUE(pool.Post([&]() -> OrderedWorkPool::Delivery {
    first_saw_second = second_began.Wait();
    return deliver(1);
  }));
  ASSERT_TRUE(pool.Post([&]() -> OrderedWorkPool::Delivery {
    second_began.Open();
    return deliver(2);
  }));
  // A job without a delivery still keeps its turn.
  ASSERT_TRUE(pool.Post([]() -> OrderedWorkPool::Delivery { return nullptr; }));
  ASSERT_TRUE(pool.Post([&]() -> OrderedWorkPool::Delivery { return deliver(3); }));
  ASSERT_EQ(std::future_status::ready,
            all_delivered.get_future().wait_for(std::chrono::seconds(20)));
  EXPECT_TRUE(first_saw_second);
  std::lock_guard<std::mutex> hold(lock);
  EXPECT_EQ((std::vector<int>{1, 2, 3}), delivered);
}

// A stop lets the running job finish, and drops its delivery and every job
// not begun.
TEST(OrderedWorkPoolTest, StopDropsWhatIsNotDone) {
  OrderedWorkPool pool(1, "test-pool");
  Gate running;
  Gate may_end;
  std::atomic<int> ran{0};
  std::atomic<int> delivered{0};
  auto job = [&]() -> OrderedWorkPool::Delivery {
    ++ran;
    running.Open();
    may_end.Wait();
    return [&] { ++delivered; };
  };
  ASSERT_TRUE(pool.Post(job));
  ASSERT_TRUE(pool.Post(job));
  ASSERT_TRUE(running.Wait());
  std::thread stopper([&] { pool.Stop(); });
  // A post is refused once the stop has begun; those taken before it are
  // dropped with the rest.
  while (pool.Post([]() -> OrderedWorkPool::Delivery { return nullptr; }))
    std::this_thread::yield();
  may_end.Open();
  stopper.join();
  EXPECT_EQ(1, ran);
  EXPECT_EQ(0, delivered);
  EXPECT_FALSE(pool.Post(job));
}

// Where not one thread can be started (a process limit reached) a post is
// refused and its job dropped, and the process goes on; once threads can be
// had, the next post starts them and its job runs and delivers.
TEST(OrderedWorkPoolTest, APoolWithoutThreadsRefusesJobsUntilItCanStartThem) {
  EXPECT_TRUE(testing_support::RunWithoutNewThreads([] {
    OrderedWorkPool pool(2, "test-pool");
    std::atomic<int> ran{0};
    Gate delivered;
    const auto job = [&]() -> OrderedWorkPool::Delivery {
      ++ran;
      return [&] { delivered.Open(); };
    };
    if (pool.Post(job)) {
      std::fprintf(stderr, "a job was taken with no thread to run it\n");
      return false;
    }
    if (!testing_support::AllowNewThreads() || !pool.Post(job) || !delivered.Wait()) {
      std::fprintf(stderr, "the job posted once threads could start was not delivered\n");
      return false;
    }
    pool.Stop();
    return ran == 1;
  }));
}

}  // namespace
