// A stack of its own for the signal handlers of the calling thread. A thread
// that overflows its stack gets its SIGSEGV delivered on that stack; with
// none the kernel cannot run a handler and the process simply dies, so the
// crash writer would leave no dump.
#pragma once

namespace base {

// Sets one up for the calling thread unless it has one already. It is freed
// when the thread ends. False when none could be made (no memory).
bool EnsureAlternateSignalStack();

}  // namespace base
