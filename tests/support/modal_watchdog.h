// A modal run that never ends would hang the whole test binary inside its
// loop, out of reach of any deadline the waiting code checks. The watchdog
// is a timer in that same loop: when it fires and `end_stuck_run` finds the
// run still going (and ends it, by ending its window or that window's
// owner), the test fails with `what` instead of hanging.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <string>

namespace testing_support {

class ModalWatchdog {
 public:
  // `end_stuck_run` returns whether anything was still running.
  ModalWatchdog(std::string what, std::function<bool()> end_stuck_run,
                std::chrono::seconds after = std::chrono::seconds(10));
  ~ModalWatchdog();
  ModalWatchdog(const ModalWatchdog&) = delete;
  ModalWatchdog& operator=(const ModalWatchdog&) = delete;

  // Whether it has ended a stuck run.
  bool fired() const { return fired_; }

 private:
  static gboolean Fire(gpointer data);

  std::string what_;
  std::function<bool()> end_stuck_run_;
  guint source_ = 0;
  bool fired_ = false;
};

}  // namespace testing_support
