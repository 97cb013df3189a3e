/*
 * Checks, case by case, that RefusesNavigationTo refuses file: URLs in either letter case and lets
 * other schemes, an embedded file: text, empty input and bare paths pass.
 */
#include "web/browser/drop_guard.h"

#include <gtest/gtest.h>

namespace {

TEST(DropGuardTest, OnlyFileNavigationsAreRefused) {
  struct Case {
    const char* url;
    bool refused;
  };
  const Case cases[] = {
      {"file:///home/user/replay.StormReplay", true},
      {"File:///tmp/x.html", true},
      {"tbres://zip/index.html", false},
      {"http://127.0.0.1/", false},
      {"https://example.com/file:///x", false},
      {"about:blank", false},
      {"", false},
      {"/tmp/x.html", false},
  };
  for (const Case& c : cases) {
    // Labels any failure with its URL, since all cases share one test.
    SCOPED_TRACE(c.url);
    EXPECT_EQ(RefusesNavigationTo(c.url), c.refused);
  }
}

}  // namespace
