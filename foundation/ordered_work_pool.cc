#include "foundation/ordered_work_pool.h"

#include <pthread.h>

#include <system_error>
#include <utility>

OrderedWorkPool::OrderedWorkPool(int threads, std::string name)
    : thread_count_(threads < 1 ? 1 : threads), name_(std::move(name)) {}

OrderedWorkPool::~OrderedWorkPool() { Stop(); }

bool OrderedWorkPool::StartThreads() {
  while (static_cast<int>(threads_.size()) < thread_count_) {
    try {
      threads_.emplace_back([this] { Run(); });
    } catch (const std::system_error&) {
      // Out of threads for now: the ones running do the work meanwhile.
      break;
    }
  }
  return !threads_.empty();
}

bool OrderedWorkPool::Post(Job job) {
  std::lock_guard<std::mutex> hold(lock_);
  if (stopping_ || !job || !StartThreads()) return false;
  auto entry = std::make_shared<Entry>();
  entry->job = std::move(job);
  entries_.push_back(std::move(entry));
  wake_.notify_one();
  return true;
}

void OrderedWorkPool::Stop() {
  std::deque<std::shared_ptr<Entry>> dropped;
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (std::thread& thread : threads) thread.join();
  {
    std::lock_guard<std::mutex> hold(lock_);
    dropped.swap(entries_);
    next_ = 0;
  }
  // The jobs' captures (and deliveries') go here, outside the lock.
}

void OrderedWorkPool::Run() {
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    wake_.wait(hold, [this] { return stopping_ || next_ < entries_.size(); });
    if (stopping_) return;
    std::shared_ptr<Entry> entry = entries_[next_++];
    Job job = std::move(entry->job);
    hold.unlock();
    Delivery delivery = job();
    job = nullptr;
    hold.lock();
    entry->delivery = std::move(delivery);
    entry->done = true;
    // Whatever is now at the front and done goes out, in order; under the
    // lock, so that two threads never deliver out of turn.
    while (!entries_.empty() && entries_.front()->done) {
      std::shared_ptr<Entry> front = std::move(entries_.front());
      entries_.pop_front();
      --next_;
      if (!stopping_ && front->delivery) front->delivery();
    }
  }
}
