// The table of live window handles and the objects behind them.
//
// Handles are handed out in increasing order and never reused within a run,
// so that a handle kept past its window's end (in a posted message, a
// property, another thread) can never name a newer window. Every call locks:
// IsWindow and PostMessage ask from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/window_types.h"

namespace win {

// The first handle value and the step between handles. Values below the
// first are left free for the special insert-after handles (0, 1, -1, -2)
// and the desktop.
constexpr uintptr_t kFirstWindowHandle = 0x1000;
constexpr uintptr_t kWindowHandleStep = 4;

template <typename T>
class WindowHandleTable {
 public:
  WindowHandleTable() = default;
  WindowHandleTable(const WindowHandleTable&) = delete;
  WindowHandleTable& operator=(const WindowHandleTable&) = delete;

  // A new handle for `object`, or nullptr when there is no object.
  HWND Add(std::shared_ptr<T> object) {
    if (!object) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    const uintptr_t value = next_;
    next_ += kWindowHandleStep;
    entries_.emplace(value, std::move(object));
    return HandleFromValue(value);
  }

  // The object behind a live handle, else nullptr.
  std::shared_ptr<T> Find(HWND hwnd) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(HandleValue(hwnd));
    return it == entries_.end() ? nullptr : it->second;
  }

  bool Contains(HWND hwnd) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.count(HandleValue(hwnd)) != 0;
  }

  // Ends the handle; the object is handed back (nullptr when it was not
  // live), to be let go of outside the lock.
  std::shared_ptr<T> Remove(HWND hwnd) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(HandleValue(hwnd));
    if (it == entries_.end()) return nullptr;
    std::shared_ptr<T> object = std::move(it->second);
    entries_.erase(it);
    return object;
  }

  // The live handles, oldest first.
  std::vector<HWND> Handles() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<HWND> handles;
    handles.reserve(entries_.size());
    for (const auto& entry : entries_) handles.push_back(HandleFromValue(entry.first));
    return handles;
  }

  size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
  }

 private:
  mutable std::mutex mutex_;
  uintptr_t next_ = kFirstWindowHandle;
  std::map<uintptr_t, std::shared_ptr<T>> entries_;
};

}  // namespace win
