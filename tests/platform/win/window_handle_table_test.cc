/*
 * Checks WindowHandleTable, which hands out HWND values for shared objects. Add stores an object
 * and returns a new handle, Find and Contains look it up, Remove takes it out and hands the object
 * back, and Handles lists what is left in the order of adding. The tests cover null input,
 * uniqueness across removals, the reserved z-order values and concurrent Add calls.
 */
#include "platform/win/window_handle_table.h"

#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/window_pos.h"

namespace {

using win::HWND;
using win::WindowHandleTable;

TEST(WindowHandleTableTest, HandlesNameTheirObjectsUntilRemoved) {
  WindowHandleTable<int> table;
  HWND first = table.Add(std::make_shared<int>(1));
  HWND second = table.Add(std::make_shared<int>(2));
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_NE(first, second);
  EXPECT_EQ(1, *table.Find(first));
  EXPECT_EQ(2, *table.Find(second));
  EXPECT_EQ((std::vector<HWND>{first, second}), table.Handles());

  // Remove returns the stored shared_ptr, so the object outlives its entry; a second Remove of the
  // same handle gives null.
  std::shared_ptr<int> removed = table.Remove(first);
  ASSERT_NE(nullptr, removed);
  EXPECT_EQ(1, *removed);
  EXPECT_FALSE(table.Contains(first));
  EXPECT_EQ(nullptr, table.Find(first));
  EXPECT_EQ(nullptr, table.Remove(first));
  EXPECT_TRUE(table.Contains(second));
  EXPECT_EQ((std::vector<HWND>{second}), table.Handles());
}

TEST(WindowHandleTableTest, NothingToNameGetsNoHandleAndUnknownHandlesAreNotWindows) {
  WindowHandleTable<int> table;
  EXPECT_EQ(nullptr, table.Add(nullptr));
  EXPECT_EQ(0u, table.size());
  EXPECT_FALSE(table.Contains(nullptr));
  // Handles start at kFirstWindowHandle or above, yet an empty table does not contain that value:
  // a handle is known only after Add has returned it.
  EXPECT_FALSE(table.Contains(win::HandleFromValue(win::kFirstWindowHandle)));
}

// A handle kept past its window (in a post, a property) must never name a
// later window.
TEST(WindowHandleTableTest, HandlesAreNeverReusedAndAvoidTheSpecialValues) {
  WindowHandleTable<int> table;
  std::set<HWND> seen;
  for (int i = 0; i < 100; ++i) {
    HWND hwnd = table.Add(std::make_shared<int>(i));
    EXPECT_TRUE(seen.insert(hwnd).second);
    EXPECT_NE(win::HWND_TOP, hwnd);
    EXPECT_NE(win::HWND_BOTTOM, hwnd);
    EXPECT_NE(win::HWND_TOPMOST, hwnd);
    EXPECT_NE(win::HWND_NOTOPMOST, hwnd);
    EXPECT_GE(win::HandleValue(hwnd), win::kFirstWindowHandle);
    // Half the handles are removed as soon as they are made, so any reuse of a freed value would
    // show up as a repeat in seen. 100 added minus 50 removed leaves 50.
    if (i % 2 == 0) table.Remove(hwnd);
  }
  EXPECT_EQ(50u, table.size());
}

TEST(WindowHandleTableTest, ThreadsAddingAtOnceGetDistinctHandles) {
  WindowHandleTable<int> table;
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  std::vector<std::vector<HWND>> handles(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&table, &handles, t] {
      for (int i = 0; i < kEach; ++i) {
        HWND hwnd = table.Add(std::make_shared<int>(i));
        handles[t].push_back(hwnd);
        EXPECT_TRUE(table.Contains(hwnd));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<HWND> all;
  for (const auto& list : handles) all.insert(list.begin(), list.end());
  EXPECT_EQ(static_cast<size_t>(kThreads * kEach), all.size());
  EXPECT_EQ(all.size(), table.size());
}

}  // namespace
