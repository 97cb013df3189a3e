#include "platform/cef/browser/task_thread.h"

#include <pthread.h>

#include <algorithm>
#include <system_error>

#include "platform/base/signal_stack.h"

TaskThread::TaskThread(const std::string& name, size_t thread_count)
    : name_(name), thread_count_(std::max<size_t>(1, thread_count)) {
  // Started only once the object is whole; none runs before the lock is
  // released below.
  std::lock_guard<std::mutex> hold(lock_);
  StartThreads();
}

bool TaskThread::StartThreads() {
  while (threads_.size() < thread_count_) {
    try {
      threads_.emplace_back([this] { Run(name_); });
    } catch (const std::system_error&) {
      // Out of threads for now: the ones running take the tasks meanwhile.
      break;
    }
  }
  return !threads_.empty();
}

TaskThread::~TaskThread() { Stop(); }

bool TaskThread::Post(CefRefPtr<CefTask> task, int64_t delay_ms) {
  if (!task) return false;
  const Clock::time_point due =
      Clock::now() + std::chrono::milliseconds(delay_ms > 0 ? delay_ms : 0);
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping_ || !StartThreads()) return false;
    queue_.push(Pending{due, next_sequence_++, std::move(task)});
  }
  wake_.notify_one();
  return true;
}

bool TaskThread::RunsTasksOnCurrentThread() const {
  const std::thread::id current = std::this_thread::get_id();
  // A post may be starting a thread meanwhile.
  std::lock_guard<std::mutex> hold(lock_);
  return std::any_of(threads_.begin(), threads_.end(),
                     [current](const std::thread& thread) { return thread.get_id() == current; });
}

void TaskThread::Stop() {
  std::vector<CefRefPtr<CefTask>> dropped;
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    while (!queue_.empty()) {
      dropped.push_back(queue_.top().task);
      queue_.pop();
    }
  }
  wake_.notify_all();
  if (RunsTasksOnCurrentThread()) return;
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  // `dropped` releases here, outside the lock: a task's destructor may post.
}

void TaskThread::Run(const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
  base::EnsureAlternateSignalStack();
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    if (stopping_) return;
    if (queue_.empty()) {
      wake_.wait(hold);
      continue;
    }
    const Clock::time_point due = queue_.top().due;
    if (Clock::now() < due) {
      wake_.wait_until(hold, due);
      continue;
    }
    CefRefPtr<CefTask> task = queue_.top().task;
    queue_.pop();
    hold.unlock();
    task->Execute();
    task = nullptr;  // the task's reference goes before the next one runs
    hold.lock();
  }
}
