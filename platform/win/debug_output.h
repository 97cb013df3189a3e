// Developer traces. On Windows they go to an attached debugger and cost
// nothing without one; here they are written to standard error only when
// the developer asks for them, so that a user's terminal stays quiet.
#pragma once

#include <string>

namespace win {

// The environment variable that turns traces on when set and not empty.
inline constexpr char kDebugOutputVariable[] = "TAMBLIN_DEBUG_OUTPUT";

// Writes `text` as it is (callers end their lines themselves). Read at each
// call, so it may be turned on while the program runs.
void OutputDebugStringW(const std::string& text);

}  // namespace win
