/*
 * Checks that RegisterWindowMessage gives each name one number at or above kFirstRegisteredMessage
 * and at most 0xFFFF, and returns the same number when a name is registered again. It also checks
 * that an empty name gets 0, and that threads racing on one name all get the same nonzero number.
 */
#include "platform/win/registered_message.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

using win::RegisterWindowMessage;

TEST(RegisteredMessageTest, OneNumberPerNameAboveTheFixedMessages) {
  const win::UINT first = RegisterWindowMessage("Test/RegisteredMessage/First");
  const win::UINT second = RegisterWindowMessage("Test/RegisteredMessage/Second");
  EXPECT_GE(first, win::kFirstRegisteredMessage);
  EXPECT_GE(second, win::kFirstRegisteredMessage);
  EXPECT_LE(first, 0xFFFFu);
  EXPECT_NE(first, second);
  EXPECT_EQ(first, RegisterWindowMessage("Test/RegisteredMessage/First"));
  EXPECT_EQ(0u, RegisterWindowMessage(""));
}

// Two threads registering the same name at once must not get two numbers.
TEST(RegisteredMessageTest, ThreadsRegisteringOneNameAgree) {
  std::vector<win::UINT> numbers(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < numbers.size(); ++i) {
    // Each thread writes only its own slot, indexed by the copied i, so no two threads write the
    // same element.
    threads.emplace_back([&numbers, i] { numbers[i] = RegisterWindowMessage("Test/Shared"); });
  }
  for (std::thread& thread : threads) thread.join();
  // The set drops duplicates, so a size of 1 means all eight threads got one number.
  EXPECT_EQ(1u, std::set<win::UINT>(numbers.begin(), numbers.end()).size());
  EXPECT_NE(0u, numbers[0]);
}

}  // namespace
