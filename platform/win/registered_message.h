// Message numbers handed out by name, as Windows' RegisterWindowMessage does:
// parts of the program that agree on a name get the same number without
// agreeing on the number, and it never collides with a fixed message.
#pragma once

#include <string>

#include "platform/win/window_types.h"

namespace win {

// The first number handed out; fixed messages all lie below it.
constexpr UINT kFirstRegisteredMessage = 0xC000;

// The number for `name`: the same for the same name for the whole run, a
// different one for every other name, up to 0xFFFF. An empty name, and any
// new name once the numbers are used up, gets 0, which is no message. Safe
// from any thread.
UINT RegisterWindowMessage(const std::string& name);

}  // namespace win
