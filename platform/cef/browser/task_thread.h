// Worker threads sharing one queue of posted tasks, each run when its delay
// has passed, in order of due time and in posting order among equal due
// times. With one thread (the default) the tasks run one after another; with
// more, a task that takes long holds only its own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include "platform/cef/browser/cef_task.h"

class TaskThread {
 public:
  // The threads start at once, as far as the system lets them (the rest are
  // tried again at later posts); `name` is shown by debuggers (15 bytes
  // kept).
  explicit TaskThread(const std::string& name, size_t thread_count = 1);
  // Stop().
  ~TaskThread();
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  // False once stopped, and when not one thread runs or can be started (a
  // process limit reached): the task is then dropped, not run.
  bool Post(CefRefPtr<CefTask> task, int64_t delay_ms);
  bool RunsTasksOnCurrentThread() const;

  // Lets the running tasks finish, drops the waiting ones (releasing their
  // references on the calling thread) and joins the threads. A task that
  // stops its own threads only marks them stopped; the owner joins them
  // later.
  void Stop();

 private:
  using Clock = std::chrono::steady_clock;
  struct Pending {
    Clock::time_point due;
    uint64_t sequence;
    CefRefPtr<CefTask> task;
  };
  struct LaterFirst {
    bool operator()(const Pending& a, const Pending& b) const {
      if (a.due != b.due) return a.due > b.due;
      return a.sequence > b.sequence;
    }
  };

  void Run(const std::string& name);
  // Starts the threads not yet running; true when at least one runs. Under
  // the lock.
  bool StartThreads();

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::priority_queue<Pending, std::vector<Pending>, LaterFirst> queue_;
  uint64_t next_sequence_ = 0;
  bool stopping_ = false;
  const std::string name_;
  const size_t thread_count_;
  std::vector<std::thread> threads_;
};
