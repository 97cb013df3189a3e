// Posted window messages waiting for the UI thread, with what they carry.
//
// A message may carry objects (a heap string, a reference to a dialog
// window) whose ownership passes to the receiving window. When the message
// never reaches a window, because its window ended first, the payload's
// release runs instead, exactly once: nothing that a message carries is
// leaked, and a dialog's waiting page is answered by its release.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/win/window_types.h"

namespace win {

class PostedMessage {
 public:
  using Release = std::function<void()>;

  PostedMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, Release release = nullptr);
  PostedMessage(PostedMessage&& other) noexcept;
  PostedMessage& operator=(PostedMessage&& other) noexcept;
  PostedMessage(const PostedMessage&) = delete;
  PostedMessage& operator=(const PostedMessage&) = delete;
  // Runs the release unless the message was delivered.
  ~PostedMessage();

  HWND hwnd() const { return hwnd_; }
  UINT message() const { return message_; }
  WPARAM wparam() const { return wparam_; }
  LPARAM lparam() const { return lparam_; }

  // The receiver has taken the payload over; nothing is released.
  void MarkDelivered() { release_ = nullptr; }

 private:
  void ReleasePayload();

  HWND hwnd_;
  UINT message_;
  WPARAM wparam_;
  LPARAM lparam_;
  Release release_;
};

// First in, first out across all windows and all posting threads. Releases
// always run outside the lock, so a release may post again.
class PostedMessageQueue {
 public:
  PostedMessageQueue() = default;
  ~PostedMessageQueue();
  PostedMessageQueue(const PostedMessageQueue&) = delete;
  PostedMessageQueue& operator=(const PostedMessageQueue&) = delete;

  void Push(PostedMessage message);
  // The oldest message, or nothing when the queue is empty.
  std::optional<PostedMessage> Pop();
  // Removes every message waiting for `hwnd` and releases their payloads;
  // returns how many there were.
  size_t DropWindow(HWND hwnd);

  bool empty() const;
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::deque<PostedMessage> messages_;
};

}  // namespace win
