/*
 * Exercises task posting to worker threads and to the UI thread: ordering by due time and posting
 * order, thread identity, the references that bound objects keep, shutdown and restart, signal
 * stacks on workers, and behaviour when no thread can start. Tasks record what they did in a
 * Journal. Worker results are awaited through its condition variable, while UI results need the
 * test to pump the main loop. Each fixture test shuts the runners down in TearDown, which drops
 * any tasks still waiting.
 */
#include "platform/cef/browser/cef_task.h"

#include <glib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cef/browser/cef_runnable.h"
#include "platform/cef/browser/task_thread.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/no_new_threads.h"

namespace {

// Collects what the tasks did, from any thread.
class Journal {
 public:
  // Worker and UI tasks both call this; the entry is appended and the waiters in WaitFor are woken
  // under the same lock.
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> hold(lock_);
    entries_.push_back(entry);
    changed_.notify_all();
    g_main_context_wakeup(nullptr);  // a UI loop waiting for entries looks again
  }
  // Waits (without a deadline of its own: ctest's time-out catches a hang).
  std::vector<std::string> WaitFor(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return entries_.size() >= count; });
    return entries_;
  }
  std::vector<std::string> Entries() {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> entries_;
};

// A reference-counted target for bound method tasks, whose GetRefCt shows how many references
// posted tasks hold. It keeps only a raw Journal pointer, so the journal must outlive every task
// bound to it.
class Counted : public CefBase {
 public:
  explicit Counted(Journal* journal) : journal_(journal) {}
  void Note(const std::string& text) { journal_->Add(text); }
  void NoteThread(const std::string& label, CefThreadId expected) {
    // CefCurrentlyOn runs on the thread that runs the task, so the entry ends in " on" only when
    // that thread is the one named by expected.
    journal_->Add(label + (CefCurrentlyOn(expected) ? " on" : " off"));
  }

 private:
  Journal* journal_;
  IMPLEMENT_REFCOUNTING(Counted);
};

class CefTaskTest : public ::testing::Test {
 protected:
  void TearDown() override { cef_internal::ShutdownTaskRunners(); }

  // Runs the UI thread's loop until `count` entries are there.
  std::vector<std::string> RunUiUntil(size_t count) {
    testing_support::PumpUntil([&] { return journal_.Entries().size() >= count; });
    return journal_.Entries();
  }

  Journal journal_;
};

// The first task blocks on the locked gate, so the five later posts all queue before any of them
// runs. 'c' comes after 'a' and 'b' despite its -5 delay, so a negative delay ties with no delay
// and posting order decides; then 'soon' runs at 30 ms and 'late' at 60 ms.
TEST_F(CefTaskTest, WorkersRunTasksInOrderOfDueTimeThenPostingOrder) {
  for (CefThreadId thread : {TID_FILE_USER_BLOCKING, TID_IO}) {
    Journal journal;
    CefRefPtr<Counted> object = new Counted(&journal);
    // Hold the worker up so that everything below is queued before any runs.
    std::mutex gate;
    gate.lock();
    CefPostTask(thread,
                NewCefRunnableFunction([&gate] { std::lock_guard<std::mutex> wait(gate); }));
    CefPostDelayedTask(thread,
                       NewCefRunnableMethod(object.get(), &Counted::Note, std::string("late")), 60);
    CefPostTask(thread, NewCefRunnableMethod(object.get(), &Counted::Note, std::string("a")));
    CefPostDelayedTask(thread,
                       NewCefRunnableMethod(object.get(), &Counted::Note, std::string("soon")), 30);
    CefPostTask(thread, NewCefRunnableMethod(object.get(), &Counted::Note, std::string("b")));
    CefPostDelayedTask(thread, NewCefRunnableMethod(object.get(), &Counted::Note, std::string("c")),
                       -5);
    gate.unlock();
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "soon", "late"}), journal.WaitFor(5));
  }
}

// Fifty zero-delay tasks queued behind the gate must run from 0 to 49, in the order they were
// posted.
TEST_F(CefTaskTest, EqualDueTimesKeepPostingOrder) {
  CefRefPtr<Counted> object = new Counted(&journal_);
  std::mutex gate;
  gate.lock();
  CefPostTask(TID_FILE_USER_BLOCKING,
              NewCefRunnableFunction([&gate] { std::lock_guard<std::mutex> wait(gate); }));
  std::vector<std::string> expected;
  for (int i = 0; i < 50; ++i) {
    expected.push_back(std::to_string(i));
    CefPostDelayedTask(TID_FILE_USER_BLOCKING,
                       NewCefRunnableMethod(object.get(), &Counted::Note, std::to_string(i)), 0);
  }
  gate.unlock();
  EXPECT_EQ(expected, journal_.WaitFor(50));
}

// The test body runs on the UI thread. Entries come from three threads in any order, so they are
// sorted before comparing; 'io as ui off' shows that asking about the UI thread from IO gets
// false.
TEST_F(CefTaskTest, EachTaskKnowsItsThread) {
  CefRefPtr<Counted> object = new Counted(&journal_);
  EXPECT_TRUE(CefCurrentlyOn(TID_UI));
  EXPECT_FALSE(CefCurrentlyOn(TID_FILE_USER_BLOCKING));
  CefPostTask(TID_FILE_USER_BLOCKING,
              NewCefRunnableMethod(object.get(), &Counted::NoteThread, std::string("file"),
                                   TID_FILE_USER_BLOCKING));
  CefPostTask(TID_IO,
              NewCefRunnableMethod(object.get(), &Counted::NoteThread, std::string("io"), TID_IO));
  CefPostTask(TID_IO, NewCefRunnableMethod(object.get(), &Counted::NoteThread,
                                           std::string("io as ui"), TID_UI));
  CefPostTask(TID_UI,
              NewCefRunnableMethod(object.get(), &Counted::NoteThread, std::string("ui"), TID_UI));
  std::vector<std::string> entries = RunUiUntil(4);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ((std::vector<std::string>{"file on", "io as ui off", "io on", "ui on"}), entries);
}

// With all but one network thread blocked on the gate, the remaining one must still run the noting
// task, and the file thread's task must run regardless. The blocked tasks each hold a copy of the
// shared pointer.
TEST_F(CefTaskTest, ANetworkTaskThatNeverEndsHoldsBackNothingElse) {
  CefRefPtr<Counted> object = new Counted(&journal_);
  // Transfers that hang, all but one of the network threads' worth. The
  // gate outlives the test: they pass it after the test has ended.
  auto gate = std::make_shared<std::mutex>();
  gate->lock();
  // The condition i + 1 < count posts count - 1 blockers, for example 3 when the count is 4.
  for (int i = 0; i + 1 < kNetworkThreadCount; ++i) {
    CefPostTask(TID_NETWORK,
                NewCefRunnableFunction([gate] { std::lock_guard<std::mutex> wait(*gate); }));
  }
  CefPostTask(TID_NETWORK, NewCefRunnableMethod(object.get(), &Counted::NoteThread,
                                                std::string("network"), TID_NETWORK));
  // This runs on the file thread but asks about the network thread, so its entry must read 'file
  // off'.
  CefPostTask(TID_FILE_USER_BLOCKING, NewCefRunnableMethod(object.get(), &Counted::NoteThread,
                                                           std::string("file"), TID_NETWORK));
  std::vector<std::string> entries = journal_.WaitFor(2);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ((std::vector<std::string>{"file off", "network on"}), entries);
  gate->unlock();
}

TEST_F(CefTaskTest, UiTasksPostedFromWorkersRunOnTheUiThreadInOrder) {
  CefRefPtr<Counted> object = new Counted(&journal_);
  // One worker task posts 21 UI tasks in a row. The UI thread must run them in that order, and the
  // last one confirms it ran on the UI thread.
  CefPostTask(TID_FILE_USER_BLOCKING, NewCefRunnableFunction([object] {
                for (int i = 0; i < 20; ++i) {
                  CefPostTask(TID_UI, NewCefRunnableMethod(object.get(), &Counted::Note,
                                                           std::to_string(i)));
                }
                CefPostTask(TID_UI, NewCefRunnableMethod(object.get(), &Counted::NoteThread,
                                                         std::string("last"), TID_UI));
              }));
  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) expected.push_back(std::to_string(i));
  expected.push_back("last on");
  EXPECT_EQ(expected, RunUiUntil(21));
}

TEST_F(CefTaskTest, DelayedUiTasksRunAfterImmediateOnes) {
  CefRefPtr<Counted> object = new Counted(&journal_);
  // Posted first but due 20 ms later, so the immediate task overtakes it.
  CefPostDelayedTask(TID_UI,
                     NewCefRunnableMethod(object.get(), &Counted::Note, std::string("later")), 20);
  CefPostTask(TID_UI, NewCefRunnableMethod(object.get(), &Counted::Note, std::string("now")));
  EXPECT_EQ((std::vector<std::string>{"now", "later"}), RunUiUntil(2));
}

TEST_F(CefTaskTest, UiTasksRunInsideANestedLoop) {
  CefRefPtr<Counted> object = new Counted(&journal_);
  // The first task runs a loop of its own (as a modal window does) until the
  // second one has run.
  CefPostTask(TID_UI, NewCefRunnableFunction([this] {
                journal_.Add("outer");
                // This pump nests inside the running UI task; 'inner' appearing before 'outer
                // done' shows that UI tasks are dispatched from within it.
                testing_support::PumpUntil([this] { return journal_.Entries().size() >= 2; });
                journal_.Add("outer done");
              }));
  CefPostTask(TID_UI, NewCefRunnableMethod(object.get(), &Counted::Note, std::string("inner")));
  EXPECT_EQ((std::vector<std::string>{"outer", "inner", "outer done"}), RunUiUntil(3));
}

TEST_F(CefTaskTest, ATaskHoldsOneReferenceUntilItHasRun) {
  CefRefPtr<Counted> object = new Counted(&journal_);
  ASSERT_EQ(1, object->GetRefCt());
  // Binding the method adds one reference. Posting keeps it after the local task pointer is
  // dropped, and it is released only after the task has run and the pending loop work is done.
  CefRefPtr<CefTask> task = NewCefRunnableMethod(object.get(), &Counted::Note, std::string("ran"));
  EXPECT_EQ(2, object->GetRefCt());
  CefPostTask(TID_UI, task);
  task = nullptr;
  EXPECT_EQ(2, object->GetRefCt());
  RunUiUntil(1);
  // The source is gone once its callback returned.
  testing_support::RunPending();
  EXPECT_EQ(1, object->GetRefCt());

  std::atomic<bool> ran{false};
  CefPostTask(TID_IO, NewCefRunnableFunction([object, &ran] { ran = true; }));
  EXPECT_EQ(2, object->GetRefCt());
  while (!ran) std::this_thread::yield();
  // Once ran is set, the worker may still hold the lambda and its captured pointer; shutdown
  // brings the count back to 1.
  cef_internal::ShutdownTaskRunners();
  EXPECT_EQ(1, object->GetRefCt());
}

TEST_F(CefTaskTest, ShutDownDropsWaitingTasksWithoutRunningThem) {
  CefRefPtr<Counted> object = new Counted(&journal_);
  CefPostDelayedTask(TID_FILE_USER_BLOCKING,
                     NewCefRunnableMethod(object.get(), &Counted::Note, std::string("never")),
                     60000);
  CefPostDelayedTask(
      TID_UI, NewCefRunnableMethod(object.get(), &Counted::Note, std::string("never")), 60000);
  CefPostTask(TID_UI, NewCefRunnableMethod(object.get(), &Counted::Note, std::string("never")));
  // Three pending tasks hold one reference each besides the test's own. Shutdown must release all
  // three without running any, and the next post starts the runners again.
  EXPECT_EQ(4, object->GetRefCt());
  cef_internal::ShutdownTaskRunners();
  EXPECT_EQ(1, object->GetRefCt());
  testing_support::RunPending();
  EXPECT_TRUE(journal_.Entries().empty());
  // Posting works again afterwards.
  CefPostTask(TID_FILE_USER_BLOCKING,
              NewCefRunnableMethod(object.get(), &Counted::Note, std::string("again")));
  EXPECT_EQ((std::vector<std::string>{"again"}), journal_.WaitFor(1));
}

TEST_F(CefTaskTest, NoTaskIsRefused) {
  // A null task is refused for both immediate and delayed posts.
  EXPECT_FALSE(CefPostTask(TID_UI, nullptr));
  EXPECT_FALSE(CefPostDelayedTask(TID_IO, nullptr, 5));
}

// A stack overflow in a task must still reach the crash writer, which
// runs on a signal stack of the thread's own.
TEST(TaskThreadSignalStackTest, EachWorkerThreadHasASignalStack) {
  for (CefThreadId id : {TID_FILE_USER_BLOCKING, TID_IO}) {
    // The answer comes back through a promise, so the test blocks until the task has checked
    // sigaltstack on its own worker thread.
    std::promise<bool> has_stack;
    std::future<bool> answer = has_stack.get_future();
    ASSERT_TRUE(CefPostTask(id, NewCefRunnableFunction([&has_stack] {
                              stack_t current{};
                              has_stack.set_value(sigaltstack(nullptr, &current) == 0 &&
                                                  (current.ss_flags & SS_DISABLE) == 0);
                            })));
    EXPECT_TRUE(answer.get()) << id;
  }
  cef_internal::ShutdownTaskRunners();
}

// Where not one worker thread can be started (a process limit reached) the
// workers are made all the same and refuse each task, dropping it; once
// threads can be had, the next task starts them and runs.
TEST(TaskThreadWithoutThreadsTest, TasksAreRefusedUntilAThreadCanStart) {
  EXPECT_TRUE(testing_support::RunWithoutNewThreads([] {
    TaskThread workers("test-workers", 4);
    // held is captured by value in each task, so its use count rises above 1 while a task object
    // exists. A count of 1 after the refused post shows the task was destroyed, not kept.
    auto held = std::make_shared<int>(0);
    std::promise<void> ran;
    if (workers.Post(NewCefRunnableFunction([&ran, held] { ran.set_value(); }), 0)) {
      std::fprintf(stderr, "a task was taken with no thread to run it\n");
      return false;
    }
    if (held.use_count() != 1) {
      std::fprintf(stderr, "the refused task was kept\n");
      return false;
    }
    if (!testing_support::AllowNewThreads() ||
        !workers.Post(NewCefRunnableFunction([&ran, held] { ran.set_value(); }), 0) ||
        ran.get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      std::fprintf(stderr, "the task posted once threads could start did not run\n");
      return false;
    }
    workers.Stop();
    return true;
  }));
}

}  // namespace
