/*
 * Tests how text becomes something to open. UriForOpening passes addresses that carry a scheme
 * through unchanged and turns paths into percent-encoded file URIs. OpenUrl hands that result to
 * the launcher, and OpenUrlInIE passes on only http and https addresses. The fixture swaps in a
 * launcher that records each URI, so nothing is opened.
 */
#include "foundation/open_url.h"

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

class OpenUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recording launcher reports success; TearDown removes it by passing nullptr.
    SetUriLauncherForTesting([this](const std::string& uri) {
      launched_.push_back(uri);
      return true;
    });
  }
  void TearDown() override { SetUriLauncherForTesting(nullptr); }

  std::vector<std::string> launched_;
};

TEST_F(OpenUrlTest, HandsAddressesOnAsWrittenAndPathsAsFileUris) {
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
  const struct {
    std::string text;
    std::string uri;
  } cases[] = {
      {"https://example.com/bbs?tab=1#top", "https://example.com/bbs?tab=1#top"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
      {"mailto:help@example.com", "mailto:help@example.com"},
      {"/home/p/My Replays/\xE4\xB8\xAD.StormReplay",
       "file:///home/p/My%20Replays/%E4%B8%AD.StormReplay"},
      {"/a/../b/./c.html", "file:///b/c.html"},
      {"docs/a b.html", std::string("file://") + cwd + "/docs/a%20b.html"},
      {"", ""},
  };
  // Relative paths resolve against the working directory, dot segments are removed, and spaces and
  // non-ASCII bytes become percent escapes.
  for (const auto& c : cases) EXPECT_EQ(c.uri, UriForOpening(c.text)) << c.text;
}

TEST_F(OpenUrlTest, LaunchesOnceAndNothingForEmptyText) {
  OpenUrl("https://example.com/");
  OpenUrl("/tmp/x.html");
  OpenUrl("");
  // Empty text reaches the launcher not at all, in line with UriForOpening giving an empty result
  // for it.
  EXPECT_EQ((std::vector<std::string>{"https://example.com/", "file:///tmp/x.html"}), launched_);
}

// Only web addresses go to the browser, as written; a path or another
// scheme opens nothing.
TEST_F(OpenUrlTest, TheBrowserGetsWebAddressesOnly) {
  for (const bool new_window : {false, true}) {
    launched_.clear();
    for (const char* text : {"https://example.com/bbs?tab=1#top", "HTTP://127.0.0.1:8080/",
                             "file:///etc/passwd", "/usr/bin/env", "replays/a.StormReplay",
                             "mailto:help@example.com", "javascript:alert(1)", ""}) {
      // The scheme check ignores case, so "HTTP" passes. File, mailto and javascript addresses and
      // plain paths launch nothing in either window mode.
      OpenUrlInIE(text, new_window);
    }
    EXPECT_EQ(
        (std::vector<std::string>{"https://example.com/bbs?tab=1#top", "HTTP://127.0.0.1:8080/"}),
        launched_);
  }
}

}  // namespace
