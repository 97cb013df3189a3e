// Each thread's own stack for signal handlers.
#include "platform/base/signal_stack.h"

#include <signal.h>

#include <thread>

#include <gtest/gtest.h>

namespace {

bool HasSignalStack(stack_t* current) {
  return sigaltstack(nullptr, current) == 0 && (current->ss_flags & SS_DISABLE) == 0;
}

TEST(SignalStackTest, AThreadGetsOneOfItsOwnOnceAndKeepsIt) {
  std::thread([] {
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer gives each thread a signal stack of its own.)
    stack_t before{};
    EXPECT_FALSE(HasSignalStack(&before)) << "a new thread starts without one";
#endif
    ASSERT_TRUE(base::EnsureAlternateSignalStack());
    stack_t first{};
    ASSERT_TRUE(HasSignalStack(&first));
    EXPECT_GE(first.ss_size, static_cast<size_t>(MINSIGSTKSZ));
    ASSERT_TRUE(base::EnsureAlternateSignalStack());
    stack_t second{};
    ASSERT_TRUE(HasSignalStack(&second));
    EXPECT_EQ(first.ss_sp, second.ss_sp);
  }).join();
}

}  // namespace
