#include "platform/cef/browser/task_thread.h"

#include <pthread.h>

#include "platform/base/logging.h"

TaskThread::TaskThread(const std::string& name)
    : state_(std::make_shared<State>()), thread_([state = state_, name] {
        Run(state.get(), name);
        std::lock_guard<std::mutex> hold(state->lock);
        state->ended = true;
        state->ended_changed.notify_all();
      }) {}

TaskThread::~TaskThread() { Stop(); }

bool TaskThread::Post(CefRefPtr<CefTask> task, int64_t delay_ms) {
  if (!task) return false;
  const Clock::time_point due =
      Clock::now() + std::chrono::milliseconds(delay_ms > 0 ? delay_ms : 0);
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    if (state_->stopping) return false;
    state_->queue.push(Pending{due, state_->next_sequence++, std::move(task)});
  }
  state_->wake.notify_one();
  return true;
}

bool TaskThread::RunsTasksOnCurrentThread() const {
  return std::this_thread::get_id() == thread_.get_id();
}

void TaskThread::Stop() {
  std::vector<CefRefPtr<CefTask>> dropped;
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->stopping = true;
    while (!state_->queue.empty()) {
      dropped.push_back(state_->queue.top().task);
      state_->queue.pop();
    }
  }
  state_->wake.notify_one();
  if (thread_.joinable() && !RunsTasksOnCurrentThread()) {
    bool ended = false;
    {
      std::unique_lock<std::mutex> hold(state_->lock);
      ended =
          state_->ended_changed.wait_for(hold, kStopWaitLimit, [this] { return state_->ended; });
    }
    if (ended) {
      thread_.join();
    } else {
      LOG(WARNING) << "A worker thread left running: its task has not finished after "
                   << kStopWaitLimit.count() << " ms";
      thread_.detach();
    }
  }
  // `dropped` releases here, outside the lock: a task's destructor may post.
}

void TaskThread::Run(State* state, const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
  std::unique_lock<std::mutex> hold(state->lock);
  for (;;) {
    if (state->stopping) return;
    if (state->queue.empty()) {
      state->wake.wait(hold);
      continue;
    }
    const Clock::time_point due = state->queue.top().due;
    if (Clock::now() < due) {
      state->wake.wait_until(hold, due);
      continue;
    }
    CefRefPtr<CefTask> task = state->queue.top().task;
    state->queue.pop();
    hold.unlock();
    task->Execute();
    task = nullptr;  // the task's reference goes before the next one runs
    hold.lock();
  }
}
