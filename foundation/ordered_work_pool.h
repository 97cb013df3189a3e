// A few threads of its own that run the jobs posted to them side by side,
// and hand each job's outcome over in the order the jobs were posted: a job
// returns its delivery, which runs only once every job posted before it has
// delivered. Deliveries run on the pool's threads, one at a time, and must
// be short (a post to another thread): a slow job holds back the ones
// after it, never the other threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class OrderedWorkPool {
 public:
  using Delivery = std::function<void()>;
  using Job = std::function<Delivery()>;

  // The threads start with the first post (those that could not start then
  // are tried again at later posts); `name` is shown by debuggers (15 bytes
  // kept).
  OrderedWorkPool(int threads, std::string name);
  // Stop().
  ~OrderedWorkPool();
  OrderedWorkPool(const OrderedWorkPool&) = delete;
  OrderedWorkPool& operator=(const OrderedWorkPool&) = delete;

  // False once stopped, and when not one of the pool's threads runs or can
  // be started (a process limit reached): the job is then dropped, not run.
  bool Post(Job job);

  // Lets the running jobs finish, drops their deliveries and the jobs not
  // begun (on the calling thread), and joins the threads. Never called from
  // a job or a delivery.
  void Stop();

 private:
  struct Entry {
    uint64_t sequence = 0;
    Job job;
    bool done = false;
    Delivery delivery;
  };

  void Run();
  // Starts the threads not yet running, as far as the system lets it; true
  // when at least one runs. Under the lock.
  bool StartThreads();

  const int thread_count_;
  const std::string name_;
  std::mutex lock_;
  std::condition_variable wake_;
  // Every job not yet delivered, in posting order; `next_` is the first not
  // yet begun.
  std::deque<std::shared_ptr<Entry>> entries_;
  size_t next_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
