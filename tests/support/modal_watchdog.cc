/*
 * Arms a one-shot GLib timeout when the watchdog is made and removes it when the watchdog goes,
 * unless it already ran; when it runs, the stuck-run callback decides whether the test fails.
 */
#include "tests/support/modal_watchdog.h"

#include <utility>

#include <gtest/gtest.h>

namespace testing_support {

ModalWatchdog::ModalWatchdog(std::string what, std::function<bool()> end_stuck_run,
                             std::chrono::seconds after)
    : what_(std::move(what)), end_stuck_run_(std::move(end_stuck_run)) {
  source_ = g_timeout_add_seconds(static_cast<guint>(after.count()), &ModalWatchdog::Fire, this);
}

ModalWatchdog::~ModalWatchdog() {
  if (source_ != 0) g_source_remove(source_);
}

gboolean ModalWatchdog::Fire(gpointer data) {
  auto* self = static_cast<ModalWatchdog*>(data);
  // Cleared first, because returning G_SOURCE_REMOVE ends the source, and the destructor must not
  // remove it a second time.
  self->source_ = 0;
  if (self->end_stuck_run_()) {
    self->fired_ = true;
    ADD_FAILURE() << self->what_;
  }
  return G_SOURCE_REMOVE;
}

}  // namespace testing_support
