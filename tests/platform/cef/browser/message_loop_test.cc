#include <glib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cef/browser/cef_app.h"
#include "platform/cef/browser/cef_runnable.h"
#include "platform/cef/browser/cef_task.h"

namespace {

class MessageLoopTest : public ::testing::Test {
 protected:
  void TearDown() override { cef_internal::ShutdownTaskRunners(); }
  std::vector<std::string> log_;
};

TEST_F(MessageLoopTest, RunsTasksUntilQuitFromAnyThread) {
  CefPostTask(TID_UI, NewCefRunnableFunction([this] { log_.push_back("ui task"); }));
  CefPostTask(TID_FILE_USER_BLOCKING, NewCefRunnableFunction([] { CefQuitMessageLoop(); }));
  CefRunMessageLoop();
  EXPECT_EQ((std::vector<std::string>{"ui task"}), log_);
}

TEST_F(MessageLoopTest, QuitEndsTheOuterLoopNotANestedOne) {
  // A modal window's loop runs inside a task; the quit asked for inside it
  // ends the outer loop only once the nested one has returned.
  CefPostTask(TID_UI, NewCefRunnableFunction([this] {
                GMainLoop* nested = g_main_loop_new(nullptr, FALSE);
                CefPostTask(TID_UI, NewCefRunnableFunction([this] {
                              CefQuitMessageLoop();
                              log_.push_back("quit asked");
                            }));
                CefPostDelayedTask(TID_UI, NewCefRunnableFunction([this, nested] {
                                     log_.push_back("nested ends");
                                     g_main_loop_quit(nested);
                                   }),
                                   50);
                g_main_loop_run(nested);
                g_main_loop_unref(nested);
                log_.push_back("nested returned");
              }));
  CefRunMessageLoop();
  EXPECT_EQ((std::vector<std::string>{"quit asked", "nested ends", "nested returned"}), log_);
}

TEST_F(MessageLoopTest, AQuitBeforeTheLoopRunsEndsItAtOnce) {
  CefQuitMessageLoop();
  CefRunMessageLoop();  // returns at once instead of waiting for ever
  // That quit is used up: the next loop runs until its own quit.
  CefPostTask(TID_UI, NewCefRunnableFunction([this] {
                log_.push_back("second loop ran");
                CefQuitMessageLoop();
              }));
  CefRunMessageLoop();
  EXPECT_EQ((std::vector<std::string>{"second loop ran"}), log_);
}

TEST_F(MessageLoopTest, TheBrowserProcessIsNeverASubProcess) {
  EXPECT_EQ(-1, CefExecuteProcess(CefMainArgs(), nullptr));
}

}  // namespace
