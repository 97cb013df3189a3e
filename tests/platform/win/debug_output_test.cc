/*
 * Checks that win::OutputDebugStringW copies its text to standard error only when the variable
 * named by win::kDebugOutputVariable is set, here to "1". Unset or empty writes nothing.
 * ScopedEnvVar sets the variable for each case and restores it afterwards.
 */
#include "platform/win/debug_output.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env_var.h"

namespace {

using testing_support::ScopedEnvVar;

TEST(DebugOutputTest, TracesReachStandardErrorOnlyWhenAskedFor) {
  struct Case {
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, ""},
      {"", ""},
      {"1", "trace line\n"},
  };
  for (const Case& c : cases) {
    ScopedEnvVar wanted(win::kDebugOutputVariable, c.value);
    ::testing::internal::CaptureStderr();
    win::OutputDebugStringW("trace line\n");
    EXPECT_EQ(c.expected, ::testing::internal::GetCapturedStderr())
        << (c.value ? c.value : "(unset)");
  }
}

}  // namespace
