#include "web/browser/popup_policy.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/open_url.h"

namespace {

class PopupPolicyTest : public testing::Test {
 protected:
  void SetUp() override {
    SetUriLauncherForTesting([this](const std::string& uri) { launched_.push_back(uri); });
  }
  void TearDown() override { SetUriLauncherForTesting(nullptr); }

  std::vector<std::string> launched_;
};

TEST_F(PopupPolicyTest, OnlyWebAndMailAddressesLeaveTheProgram) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"http://example.com/", true},
      {"https://example.com/a?b#c", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"mailto:someone@example.com", true},
      {"MailTo:someone@example.com", true},
      {"file:///etc/passwd", false},
      {"FILE:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<b>x</b>", false},
      {"about:blank", false},
      {"tbres://zip/index.html", false},
      {"steam://run/1", false},
      {"ftp://example.com/", false},
      {"httpx://example.com/", false},
      {"/etc/passwd", false},
      {"example.com", false},
      {"", false},
      {" http://example.com/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    launched_.clear();
    EXPECT_EQ(MayOpenOutside(c.url), c.allowed);
    EXPECT_EQ(OpenRequestedWindowOutside(c.url), c.allowed);
    if (c.allowed) {
      EXPECT_EQ(launched_, std::vector<std::string>{c.url});
    } else {
      EXPECT_TRUE(launched_.empty());
    }
  }
}

TEST_F(PopupPolicyTest, TextWithAZeroByteIsRefused) {
  const std::string url("https://example.com/\0file:///x", 30);
  EXPECT_FALSE(OpenRequestedWindowOutside(url));
  EXPECT_TRUE(launched_.empty());
}

}  // namespace
