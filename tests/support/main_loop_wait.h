// The one way tests wait on GLib's main loop: run it here until what the
// test waits for has happened, or hand a step to whatever loop is running
// then (a modal window's own, for instance). The time limits only keep a
// broken test from hanging; nothing is measured against them.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace testing_support {

// Long enough for a web process to start on a loaded machine under Xvfb.
constexpr std::chrono::milliseconds kHangGuard = std::chrono::seconds(60);

// Runs `context` (null: the default one) until `done` holds, checking it
// each time everything ready has run. True when it held within `limit`.
// A modal run started from the loop keeps this call inside it; a
// ModalWatchdog is what ends such a run when it never ends by itself.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kHangGuard,
               GMainContext* context = nullptr);

// Runs everything `context` has ready, without waiting for more.
void RunPending(GMainContext* context = nullptr);

// Lets the loop run for a while, for things that must not happen.
void PumpFor(std::chrono::milliseconds how_long);

// Runs `step` once from the loop that is running when it comes up.
void Later(std::function<void()> step);

// Calls `call` on a thread of its own while `context` runs here (as a
// peer process would call into this one), and returns its answer.
bool CallWhileLoopRuns(GMainContext* context, const std::function<bool()>& call);

}  // namespace testing_support
