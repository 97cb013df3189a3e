// One worker thread that runs posted tasks one after another, each when its
// delay has passed: in order of due time, and in posting order among equal
// due times.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include "platform/cef/browser/cef_task.h"

class TaskThread {
 public:
  // How long Stop waits for the running task.
  static constexpr std::chrono::milliseconds kStopWaitLimit{3000};

  // The thread starts at once; `name` is shown by debuggers (15 bytes kept).
  explicit TaskThread(const std::string& name);
  // Stop().
  ~TaskThread();
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  // False once stopped.
  bool Post(CefRefPtr<CefTask> task, int64_t delay_ms);
  bool RunsTasksOnCurrentThread() const;

  // Lets the running task finish, drops the waiting ones (releasing their
  // references on the calling thread) and joins the thread. A task that has
  // not finished after kStopWaitLimit (a transfer that hangs) is left to
  // finish on its own: the program's exit must not wait for it without end.
  // A task that stops its own thread only marks it stopped; the owner joins
  // it later.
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
  // What the thread uses, held by the thread too: a thread left running
  // past the limit keeps it until it ends.
  struct State {
    std::mutex lock;
    std::condition_variable wake;
    std::priority_queue<Pending, std::vector<Pending>, LaterFirst> queue;
    uint64_t next_sequence = 0;
    bool stopping = false;
    bool ended = false;
    std::condition_variable ended_changed;
  };

  static void Run(State* state, const std::string& name);

  const std::shared_ptr<State> state_;
  std::thread thread_;
};
