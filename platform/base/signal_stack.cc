#include "platform/base/signal_stack.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

namespace base {
namespace {

// Room for a handler that formats and writes a dump, with a guard page
// below it so that a handler overflowing it faults instead of writing over
// whatever lies there.
constexpr size_t kStackSize = 64 * 1024;

class ThreadSignalStack {
 public:
  ~ThreadSignalStack() {
    if (memory_ == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory_, length_);
  }

  bool Ensure() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return true;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t length = kStackSize + page;
    void* memory =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    mprotect(memory, page, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(memory) + page;
    stack.ss_size = kStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
      munmap(memory, length);
      return false;
    }
    memory_ = memory;
    length_ = length;
    return true;
  }

 private:
  void* memory_ = nullptr;
  size_t length_ = 0;
};

}  // namespace

bool EnsureAlternateSignalStack() {
  thread_local ThreadSignalStack stack;
  return stack.Ensure();
}

}  // namespace base
