// The window layer on the test's X server.
#pragma once

#include <stdlib.h>

#include "platform/win/ui/windowing.h"

namespace testing_support {

// Sets the window layer up on this thread; false when no display opens.
// The test's server has no accessibility bus and no settings daemon: GTK
// is told not to look for them.
inline bool StartTestWindowing() {
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  return win::InitializeWindowing(nullptr, nullptr);
}

}  // namespace testing_support
