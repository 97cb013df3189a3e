/*
 * Tests the single-instance helpers: the window-message filter, the named-mutex probe, and the
 * hand-over of record 2050 from a second start to the window an InstanceListener has published.
 * The listener tests give the listener a GMainContext of their own. They run the activating call
 * on another thread through CallWhileLoopRuns while that context is served on the test thread, so
 * the handler runs where the main window's loop would run it. Shared fixture fields record what
 * the handler saw and when the activating call got its answer.
 */
#include "foundation/single_instance.h"

#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/instance_listener.h"
#include "platform/win/instance_socket.h"
#include "platform/win/named_mutex.h"
#include "tests/support/main_loop_wait.h"

namespace {

// The second test creates this same name twice in a row, so the second Create must find the first
// mutex gone.
constexpr char kMutexName[] = "{5F8CCCD5-CDA7-46BF-8ABC-1FEE230447D3}";

TEST(SingleInstanceTest, MessageFilterIsNotThere) {
  // Both values of the flag must give 0 for WM_COPYDATA.
  EXPECT_EQ(0, AllowWindowMessage(win::WM_COPYDATA, true));
  EXPECT_EQ(0, AllowWindowMessage(win::WM_COPYDATA, false));
}

TEST(SingleInstanceTest, MutexIsPresentOnlyWhileHeldAndIsNotKept) {
  EXPECT_FALSE(IsMutexPresent(kMutexName));
  {
    win::NamedMutex running;
    ASSERT_TRUE(running.Create(kMutexName));
    EXPECT_TRUE(IsMutexPresent(kMutexName));
  }
  // IsMutexPresent is checked once while the mutex exists and once after it is released.
  EXPECT_FALSE(IsMutexPresent(kMutexName));
  win::NamedMutex after;
  // Owning a fresh mutex of the same name shows the probes above did not leave one of their own
  // behind.
  ASSERT_TRUE(after.Create(kMutexName));
  EXPECT_TRUE(after.owned());
}

class ActivateRunningInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { context_ = g_main_context_new(); }
  void TearDown() override {
    // Unpublishes before the context it was published on is released.
    listener_.Unpublish();
    g_main_context_unref(context_);
  }

  // Calls ActivateRunningInstance on another thread while the listener's
  // context runs here, as the main window's loop would.
  bool ActivateWhileServing() {
    return testing_support::CallWhileLoopRuns(context_, [this] {
      const bool result = ActivateRunningInstance();
      // Read on the calling thread right after the answer arrives, while the handler increments it
      // on the loop's thread; that is why handled_ is atomic.
      handled_when_answered_ = handled_;
      return result;
    });
  }

  GMainContext* context_ = nullptr;
  InstanceListener listener_;
  std::vector<win::CopyDataRecord> records_;
  std::atomic<size_t> handled_{0};
  // Only the calling thread writes this, and it is read after CallWhileLoopRuns has returned.
  size_t handled_when_answered_ = 0;
};

TEST_F(ActivateRunningInstanceTest, FailsAtOnceWhenNoWindowIsPublished) {
  // No listener has been published yet, so the call must return false without needing a running
  // loop.
  EXPECT_FALSE(ActivateRunningInstance());
}

TEST_F(ActivateRunningInstanceTest, HandsRecord2050ToThePublishedWindow) {
  ASSERT_TRUE(listener_.Publish(
      kInstancePropertyName,
      [this](const win::CopyDataRecord& record) {
        records_.push_back(record);
        ++handled_;
      },
      context_));
  EXPECT_TRUE(ActivateWhileServing());
  ASSERT_EQ(1u, records_.size());
  EXPECT_EQ(2050u, records_[0].id);
  // The record carries only its id; its data is empty.
  EXPECT_EQ("", records_[0].data);
  // The answer came only after the window had handled the record.
  EXPECT_EQ(1u, handled_when_answered_);

  listener_.Unpublish();
  // Once unpublished, activation fails again and the handler gets no second record.
  EXPECT_FALSE(ActivateRunningInstance());
  EXPECT_EQ(1u, records_.size());
}

// A running instance still starting publishes its window a moment after a
// second start looked for it: the hand-over asks again until it is there,
// and gives up once its time is over.
TEST_F(ActivateRunningInstanceTest, AHandOverWaitsForAWindowPublishedAMomentLater) {
  // Nothing is published, so the hand-over must give up within its limit and report false.
  EXPECT_FALSE(HandOverToRunningInstance(300));

  struct Later {
    InstanceListener* listener;
    GMainContext* context;
    std::vector<win::CopyDataRecord>* records;
    // Set inside the timeout callback and checked only after the loop has stopped running.
    bool published = false;
  } later{&listener_, context_, &records_};
  // GLib counts the timeout in milliseconds, so the window appears 300 ms after the loop starts,
  // well after the hand-over has begun looking for it.
  GSource* publish = g_timeout_source_new(300);
  g_source_set_callback(
      publish,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<Later*>(data);
        self->published = self->listener->Publish(
            kInstancePropertyName,
            [records = self->records](const win::CopyDataRecord& record) {
              records->push_back(record);
            },
            self->context);
        return G_SOURCE_REMOVE;
      },
      &later, nullptr);
  g_source_attach(publish, context_);
  // The limit is far larger than the 300 ms delay, so only the late publish decides the result.
  EXPECT_TRUE(testing_support::CallWhileLoopRuns(context_,
                                                 [] { return HandOverToRunningInstance(30000); }));
  // Removes the timeout in case it has not fired. This keeps the callback from ever running with a
  // pointer to `later` once the test returns.
  g_source_destroy(publish);
  g_source_unref(publish);
  EXPECT_TRUE(later.published);
  ASSERT_EQ(1u, records_.size());
  EXPECT_EQ(2050u, records_[0].id);
}

}  // namespace
