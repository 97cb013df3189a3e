// Where the user's rendezvous files live: the files through which the
// user's own processes find one another (the instance lock, the instance
// socket).
#pragma once

#include <string>

namespace win {

// $XDG_RUNTIME_DIR/<stem><suffix> when that variable names an existing
// absolute folder (private to the user by definition). Otherwise the
// temporary folder ($TMPDIR when absolute, else /tmp) with the user id in the
// name, <temp>/<stem>-<uid><suffix>, so that users sharing that folder never
// meet. The environment is read on every call.
std::string UserRuntimePath(const std::string& stem, const std::string& suffix);

}  // namespace win
