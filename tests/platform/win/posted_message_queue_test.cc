/*
 * Tests a FIFO of posted window messages whose optional payload carries a release callback. A
 * PostedMessage releases its payload once when it is destroyed or assigned over, unless
 * MarkDelivered was called, and moving it hands that duty on. The queue pops in push order across
 * windows. DropWindow removes one window's messages and releases each, and destroying the queue
 * releases whatever is left. A release may push into the same queue, and pushes from several
 * threads keep each thread's own order.
 */
#include "platform/win/posted_message_queue.h"

#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using win::HandleFromValue;
using win::HWND;
using win::PostedMessage;
using win::PostedMessageQueue;

// Two distinct handle values used only as window identities; only equality between them matters
// here.
const HWND kFirst = HandleFromValue(0x1000);
const HWND kSecond = HandleFromValue(0x1004);

// Counts how often a payload was released.
struct Payload {
  int releases = 0;
  // The callback captures this, so the Payload must outlive every message holding it; each call
  // counts one release.
  PostedMessage::Release release() {
    return [this] { ++releases; };
  }
};

TEST(PostedMessageQueueTest, MessagesComeOutInTheOrderTheyWentInAcrossWindows) {
  PostedMessageQueue queue;
  // Popping an empty queue yields an empty optional rather than waiting.
  EXPECT_FALSE(queue.Pop().has_value());
  queue.Push(PostedMessage(kFirst, 2051, 1, 10));
  queue.Push(PostedMessage(kSecond, 2052, 2, 20));
  queue.Push(PostedMessage(kFirst, 2053, 3, 30));
  EXPECT_EQ(3u, queue.size());

  const struct {
    HWND hwnd;
    win::UINT message;
    win::WPARAM wparam;
    win::LPARAM lparam;
  } expected[] = {{kFirst, 2051, 1, 10}, {kSecond, 2052, 2, 20}, {kFirst, 2053, 3, 30}};
  for (const auto& want : expected) {
    std::optional<PostedMessage> got = queue.Pop();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(want.hwnd, got->hwnd());
    EXPECT_EQ(want.message, got->message());
    EXPECT_EQ(want.wparam, got->wparam());
    EXPECT_EQ(want.lparam, got->lparam());
  }
  EXPECT_TRUE(queue.empty());
}

TEST(PostedMessageQueueTest, PayloadIsReleasedOnceUnlessDelivered) {
  Payload delivered;
  {
    PostedMessage message(kFirst, 2054, 0, 0, delivered.release());
    // Once marked delivered, the message's destruction at the end of the scope releases nothing.
    message.MarkDelivered();
  }
  EXPECT_EQ(0, delivered.releases);

  Payload lost;
  { PostedMessage message(kFirst, 2054, 0, 0, lost.release()); }
  EXPECT_EQ(1, lost.releases);

  // Moving hands the payload on; the moved-from message releases nothing.
  Payload moved;
  {
    PostedMessage from(kFirst, 2055, 0, 0, moved.release());
    // Both messages are destroyed at the end of the scope, yet the count ends at one, not two:
    // only `to` releases after the move.
    PostedMessage to(std::move(from));
    EXPECT_EQ(0, moved.releases);
  }
  EXPECT_EQ(1, moved.releases);

  // Assigning over a message with a payload releases the one it held.
  Payload overwritten;
  Payload kept;
  {
    PostedMessage target(kFirst, 2056, 0, 0, overwritten.release());
    // The temporary's payload moves into target and the temporary releases nothing, while target's
    // old payload is released during the assignment itself.
    target = PostedMessage(kSecond, 2057, 0, 0, kept.release());
    EXPECT_EQ(1, overwritten.releases);
    EXPECT_EQ(0, kept.releases);
  }
  EXPECT_EQ(1, kept.releases);
}

TEST(PostedMessageQueueTest, DroppingAWindowReleasesOnlyItsMessagesAndKeepsTheOrder) {
  PostedMessageQueue queue;
  Payload a, b, c, d;
  queue.Push(PostedMessage(kFirst, 1, 0, 0, a.release()));
  queue.Push(PostedMessage(kSecond, 2, 0, 0, b.release()));
  queue.Push(PostedMessage(kFirst, 3, 0, 0, c.release()));
  queue.Push(PostedMessage(kSecond, 4, 0, 0, d.release()));

  // DropWindow returns how many messages it removed. A second call finds none, and the survivors 2
  // and 4 keep their relative order.
  EXPECT_EQ(2u, queue.DropWindow(kFirst));
  EXPECT_EQ(1, a.releases);
  EXPECT_EQ(1, c.releases);
  EXPECT_EQ(0, b.releases);
  EXPECT_EQ(0, d.releases);
  EXPECT_EQ(0u, queue.DropWindow(kFirst));

  std::optional<PostedMessage> next = queue.Pop();
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(2u, next->message());
  // Marking each popped message delivered keeps b and d at zero releases when `next` is reassigned
  // and destroyed.
  next->MarkDelivered();
  next = queue.Pop();
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(4u, next->message());
  next->MarkDelivered();
  EXPECT_FALSE(queue.Pop().has_value());
  EXPECT_EQ(0, b.releases);
  EXPECT_EQ(0, d.releases);
}

TEST(PostedMessageQueueTest, WhatIsLeftAtTheEndIsReleased) {
  Payload left;
  {
    PostedMessageQueue queue;
    // The message is never popped, so it is released once, when the queue goes out of scope.
    queue.Push(PostedMessage(kFirst, 2054, 0, 0, left.release()));
  }
  EXPECT_EQ(1, left.releases);
}

// A released dialog may post again; that must not wait on the queue's lock.
TEST(PostedMessageQueueTest, AReleaseMayPostIntoTheSameQueue) {
  PostedMessageQueue queue;
  // After DropWindow the queue holds exactly the message the release pushed, for kSecond, not one
  // for the dropped window.
  queue.Push(PostedMessage(kFirst, 2055, 0, 0,
                           [&queue] { queue.Push(PostedMessage(kSecond, 16, 0, 0)); }));
  EXPECT_EQ(1u, queue.DropWindow(kFirst));
  ASSERT_EQ(1u, queue.size());
  EXPECT_EQ(kSecond, queue.Pop()->hwnd());
}

TEST(PostedMessageQueueTest, PostsFromSeveralThreadsAllArriveInEachThreadsOrder) {
  PostedMessageQueue queue;
  constexpr int kThreads = 4;
  constexpr int kEach = 1000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread posts to its own handle with wparam as a sequence number and lparam as the
    // thread index. Handles step by 4 from 0x1000, so thread 1 shares kSecond's value.
    threads.emplace_back([&queue, t] {
      for (int i = 0; i < kEach; ++i)
        queue.Push(PostedMessage(HandleFromValue(0x1000 + 4 * t), 2054, i, t));
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::vector<int> next(kThreads, 0);
  // Threads may interleave freely, but for each thread the wparams must come out 0, 1, 2 and so
  // on. next[t] holds the value expected next and must end at kEach for every thread.
  while (std::optional<PostedMessage> message = queue.Pop()) {
    const int t = static_cast<int>(message->lparam());
    EXPECT_EQ(static_cast<win::WPARAM>(next[t]), message->wparam());
    ++next[t];
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(kEach, next[t]);
}

}  // namespace
