#include "platform/base/sandbox_support.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The log names each part the kernel lacks, and says nothing when it lacks
// none.
TEST(SandboxSupportTest, WhatIsMissingIsNamed) {
  const struct {
    base::SandboxSupport support;
    bool filter_named;
    bool landlock_named;
  } cases[] = {
      {{true, 1}, false, false},
      {{false, 6}, true, false},
      {{true, 0}, false, true},
      {{false, 0}, true, true},
  };
  for (const auto& c : cases) {
    const std::string missing = base::DescribeMissingSandbox(c.support);
    SCOPED_TRACE(missing);
    EXPECT_EQ(c.filter_named, missing.find("seccomp") != std::string::npos);
    EXPECT_EQ(c.landlock_named, missing.find("Landlock") != std::string::npos);
    EXPECT_EQ(!c.filter_named && !c.landlock_named, missing.empty());
  }
}

}  // namespace
