// The WebKit web processes of the client in this test process, and the one
// that runs a given page: a test stops or kills it as a hung script or the
// system would.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/main_loop_wait.h"
#include "tests/support/temp_dir.h"

namespace client_test {

// The web processes this test process started, directly or not.
inline std::vector<pid_t> WebProcesses() {
  std::map<pid_t, pid_t> parents;
  std::vector<pid_t> web;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return web;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
    if (pid <= 0) continue;
    const std::string stat = testing_support::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The name may hold spaces and parentheses; the fields after it do not.
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) continue;
    pid_t parent = 0;
    if (sscanf(stat.c_str() + name_end + 1, " %*c %d", &parent) != 1) continue;
    parents[pid] = parent;
    const std::string command =
        testing_support::ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    if (command.find("WebKitWebProcess") != std::string::npos) web.push_back(pid);
  }
  closedir(proc);
  std::vector<pid_t> ours;
  for (const pid_t pid : web) {
    for (pid_t up = parents[pid]; up > 1; up = parents[up]) {
      if (up == getpid()) {
        ours.push_back(pid);
        break;
      }
    }
  }
  return ours;
}

// Whether the page of `view` runs a script within `limit`. The answer of a
// page that is late may still come, after this has returned.
inline bool PageAnswersWithin(WebKitWebView* view, std::chrono::milliseconds limit) {
  auto answered = std::make_shared<bool>(false);
  webkit_web_view_evaluate_javascript(
      view, "1", -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<bool>> flag(static_cast<std::shared_ptr<bool>*>(data));
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value != nullptr) {
          **flag = true;
          g_object_unref(value);
        }
      },
      new std::shared_ptr<bool>(answered));
  return testing_support::PumpUntil([&] { return *answered; }, limit);
}

// The web process that runs the page of `view`: the one whose stop keeps
// the page from answering; -1 when none does. Each runs again afterwards.
inline pid_t WebProcessOf(WebKitWebView* view) {
  using namespace std::chrono_literals;
  if (!PageAnswersWithin(view, 30s)) return -1;
  for (const pid_t pid : WebProcesses()) {
    if (kill(pid, SIGSTOP) != 0) continue;
    const bool answers = PageAnswersWithin(view, 2s);
    kill(pid, SIGCONT);
    if (!answers) {
      // The late answer, so that the next question starts afresh.
      PageAnswersWithin(view, 30s);
      return pid;
    }
  }
  return -1;
}

// A web process stopped (SIGSTOP) as a script that never returns would
// leave its page, for the life of the object; it runs again afterwards.
class StoppedProcess {
 public:
  explicit StoppedProcess(pid_t pid) : pid_(pid) { stopped_ = pid > 0 && kill(pid, SIGSTOP) == 0; }
  ~StoppedProcess() {
    if (stopped_) kill(pid_, SIGCONT);
  }
  StoppedProcess(const StoppedProcess&) = delete;
  StoppedProcess& operator=(const StoppedProcess&) = delete;
  bool stopped() const { return stopped_; }

 private:
  pid_t pid_;
  bool stopped_ = false;
};

}  // namespace client_test
