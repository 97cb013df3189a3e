// Tasks and the threads that run them.
//
// TID_UI is the program's main thread, where GTK, WebKit and GLib's default
// main context run; its tasks run from that context, so they also run
// inside nested loops (a modal window's). TID_FILE_USER_BLOCKING and TID_IO
// are one worker thread each, running their tasks one after another.
// TID_NETWORK is a few worker threads for transfers with servers: a server
// that answers slowly, or never, holds back only its own transfer, never
// the blocking work the pages wait for, and its tasks may run side by side.
// A delayed task becomes due after its delay; due tasks start in order of
// due time, and in posting order among equal due times.
//
// A posted task holds one reference to itself (and so to what it holds)
// until it has run; tasks still waiting when the threads stop are dropped
// without running.
#pragma once

#include <cstdint>

#include "platform/cef/common/cef_base.h"

enum CefThreadId {
  TID_UI,
  TID_FILE_USER_BLOCKING,
  TID_IO,
  TID_NETWORK,
};

// How many transfers TID_NETWORK runs at once.
inline constexpr int kNetworkThreadCount = 4;

class CefTask : public virtual CefBase {
 public:
  virtual void Execute() = 0;
};

// True when called on the given thread.
bool CefCurrentlyOn(CefThreadId thread_id);

// False when there is no task.
bool CefPostTask(CefThreadId thread_id, CefRefPtr<CefTask> task);
// A negative delay counts as none.
bool CefPostDelayedTask(CefThreadId thread_id, CefRefPtr<CefTask> task, int64_t delay_ms);

namespace cef_internal {

// Stops the worker threads (joining them) and drops every task still
// waiting, on any thread; later posts start the workers afresh. Called by
// CefShutdown, and by tests between cases.
void ShutdownTaskRunners();

}  // namespace cef_internal
