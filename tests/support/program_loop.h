// Whether the program's outer loop ends by itself, as it must once the
// program's last window has closed.
#pragma once

#include <glib.h>

#include "platform/cef/browser/cef_app.h"

namespace testing_support {

// Runs the program's loop; true when something ended it before
// `fallback_ms` had passed (the fallback ends it otherwise).
inline bool ProgramLoopEndsWithin(int fallback_ms) {
  static bool fallback_fired;
  fallback_fired = false;
  const guint fallback = g_timeout_add(
      fallback_ms,
      [](gpointer) -> gboolean {
        fallback_fired = true;
        CefQuitMessageLoop();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  CefRunMessageLoop();
  if (!fallback_fired) g_source_remove(fallback);
  return !fallback_fired;
}

}  // namespace testing_support
