#include "platform/cef/browser/cef_task.h"

#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "platform/cef/browser/task_thread.h"

namespace {

// UI tasks are GLib sources of the default main context, one per task, so
// that each runs even while another one is inside a nested loop. The set
// keeps them so that the ones never run can be dropped at shut-down.
struct UiTask {
  CefRefPtr<CefTask> task;
  GSource* source = nullptr;
};

std::mutex g_lock;
std::set<GSource*>* g_ui_sources = new std::set<GSource*>();
constexpr int kWorkerCount = 3;
std::unique_ptr<TaskThread>* g_workers = new std::unique_ptr<TaskThread>[kWorkerCount];

gboolean RunUiTask(gpointer data) {
  static_cast<UiTask*>(data)->task->Execute();
  return G_SOURCE_REMOVE;
}

void DropUiTask(gpointer data) {
  UiTask* ui_task = static_cast<UiTask*>(data);
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_ui_sources->erase(ui_task->source)) g_source_unref(ui_task->source);
  }
  delete ui_task;
}

bool PostUiTask(CefRefPtr<CefTask> task, int64_t delay_ms) {
  UiTask* ui_task = new UiTask{std::move(task), nullptr};
  GSource* source =
      delay_ms > 0
          ? g_timeout_source_new(static_cast<guint>(std::min<int64_t>(delay_ms, G_MAXUINT)))
          : g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_static_name(source, "CefTask");
  ui_task->source = source;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_ui_sources->insert(source);  // the set's reference is the creation one
  }
  g_source_set_callback(source, RunUiTask, ui_task, DropUiTask);
  g_source_attach(source, nullptr);
  return true;
}

TaskThread* Worker(CefThreadId thread_id, bool create) {
  const int index = thread_id == TID_IO ? 1 : thread_id == TID_NETWORK ? 2 : 0;
  std::lock_guard<std::mutex> hold(g_lock);
  std::unique_ptr<TaskThread>& worker = g_workers[index];
  if (!worker && create) {
    if (index == 2) {
      worker = std::make_unique<TaskThread>("CefNetwork", kNetworkThreadCount);
    } else {
      worker = std::make_unique<TaskThread>(index == 1 ? "CefIO" : "CefFileUser");
    }
  }
  return worker.get();
}

bool IsMainThread() { return syscall(SYS_gettid) == getpid(); }

}  // namespace

bool CefCurrentlyOn(CefThreadId thread_id) {
  if (thread_id == TID_UI) return IsMainThread();
  TaskThread* worker = Worker(thread_id, false);
  return worker && worker->RunsTasksOnCurrentThread();
}

bool CefPostTask(CefThreadId thread_id, CefRefPtr<CefTask> task) {
  return CefPostDelayedTask(thread_id, std::move(task), 0);
}

bool CefPostDelayedTask(CefThreadId thread_id, CefRefPtr<CefTask> task, int64_t delay_ms) {
  if (!task) return false;
  if (thread_id == TID_UI) return PostUiTask(std::move(task), delay_ms);
  return Worker(thread_id, true)->Post(std::move(task), delay_ms);
}

namespace cef_internal {

void ShutdownTaskRunners() {
  std::unique_ptr<TaskThread> workers[kWorkerCount];
  std::vector<GSource*> sources;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    for (int i = 0; i < kWorkerCount; ++i) {
      // A worker cannot join itself; shut-down belongs to other threads.
      if (g_workers[i] && g_workers[i]->RunsTasksOnCurrentThread()) return;
    }
    for (int i = 0; i < kWorkerCount; ++i) workers[i] = std::move(g_workers[i]);
    sources.assign(g_ui_sources->begin(), g_ui_sources->end());
    for (GSource* source : sources) g_source_ref(source);
  }
  for (auto& worker : workers) worker.reset();
  // Destroying a source drops its task through DropUiTask.
  for (GSource* source : sources) {
    g_source_destroy(source);
    g_source_unref(source);
  }
}

}  // namespace cef_internal
