/*
 * Implements the message and queue declared in the header. A PostedMessage holds the target
 * window, message id, parameters and an optional release callback. Moving a message carries the
 * callback along and empties the source, so only one object can still run it. The queue keeps
 * messages in a deque under a mutex, and Pop hands the oldest out by move. The destructor and
 * DropWindow move doomed messages into a local container under the lock, so they are destroyed,
 * and their releases run, after the lock is let go.
 */
#include "platform/win/posted_message_queue.h"

#include <utility>
#include <vector>

namespace win {

PostedMessage::PostedMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, Release release)
    : hwnd_(hwnd),
      message_(message),
      wparam_(wparam),
      lparam_(lparam),
      release_(std::move(release)) {}

PostedMessage::PostedMessage(PostedMessage&& other) noexcept
    : hwnd_(other.hwnd_),
      message_(other.message_),
      wparam_(other.wparam_),
      lparam_(other.lparam_),
      release_(std::move(other.release_)) {
  // A moved-from std::function is left valid but unspecified, so it is cleared explicitly;
  // otherwise both objects could run the same release.
  other.release_ = nullptr;
}

PostedMessage& PostedMessage::operator=(PostedMessage&& other) noexcept {
  if (this != &other) {
    // The payload this object held is released before it is overwritten, since nothing else holds
    // its release.
    ReleasePayload();
    hwnd_ = other.hwnd_;
    message_ = other.message_;
    wparam_ = other.wparam_;
    lparam_ = other.lparam_;
    release_ = std::move(other.release_);
    other.release_ = nullptr;
  }
  return *this;
}

PostedMessage::~PostedMessage() { ReleasePayload(); }

void PostedMessage::ReleasePayload() {
  // The release is taken out of the member before it runs, so a second call finds nothing and the
  // release runs at most once.
  Release release = std::move(release_);
  release_ = nullptr;
  if (release) release();
}

PostedMessageQueue::~PostedMessageQueue() {
  // Remaining messages are swapped out under the lock and destroyed only when the function
  // returns, after the inner scope has unlocked, so their releases run unlocked.
  std::deque<PostedMessage> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    left.swap(messages_);
  }
}

void PostedMessageQueue::Push(PostedMessage message) {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(std::move(message));
}

std::optional<PostedMessage> PostedMessageQueue::Pop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (messages_.empty()) return std::nullopt;
  // Moved out before pop_front, so the element the deque destroys holds no release and the payload
  // travels with the returned message.
  std::optional<PostedMessage> front(std::move(messages_.front()));
  messages_.pop_front();
  return front;
}

size_t PostedMessageQueue::DropWindow(HWND hwnd) {
  // Declared before the locked scope, so the dropped messages are destroyed, and their releases
  // run, only after the mutex is unlocked.
  std::vector<PostedMessage> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::deque<PostedMessage> kept;
    for (PostedMessage& message : messages_) {
      if (message.hwnd() == hwnd) {
        dropped.push_back(std::move(message));
      } else {
        kept.push_back(std::move(message));
      }
    }
    // Rebuilding into `kept` preserves the order of the remaining messages; the moved-from
    // originals that end up in `kept` hold no release and vanish quietly at the end of this scope.
    messages_.swap(kept);
  }
  return dropped.size();
}

bool PostedMessageQueue::empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_.empty();
}

size_t PostedMessageQueue::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_.size();
}

}  // namespace win
