/*
 * Checks the rule for sending a page's request for a new window outside the program.
 * MayOpenOutside says whether an address may leave, and OpenRequestedWindowOutside applies that
 * rule and hands allowed addresses to the URI launcher. The fixture swaps the launcher for one
 * that records each address and reports success. The outcome enum keeps an opened address, a
 * refused one and one the launcher failed on apart. CannotOpenAddressScript builds the page's
 * notice for the failed case.
 */
#include "web/browser/popup_policy.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/open_url.h"
#include "platform/base/json/json_reader.h"

namespace {

class PopupPolicyTest : public testing::Test {
 protected:
  void SetUp() override {
    // Installed before every test, so no case reaches the real desktop; a test may install its own
    // launcher over this one, as the failure test does.
    SetUriLauncherForTesting([this](const std::string& uri) {
      launched_.push_back(uri);
      return true;
    });
  }
  // Clears the recording launcher, whose lambda captures this fixture, before the fixture goes
  // away.
  void TearDown() override { SetUriLauncherForTesting(nullptr); }

  std::vector<std::string> launched_;
};

TEST_F(PopupPolicyTest, OnlyWebAndMailAddressesLeaveTheProgram) {
  struct Case {
    const char* url;
    bool allowed;
  };
  // Only http, https and mailto pass, in any letter case; a leading space, a bare host, a path and
  // look-alike schemes such as httpx are refused, so the scheme must begin the text exactly.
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
    // Cleared per case so each expectation sees only the launch of its own address.
    launched_.clear();
    EXPECT_EQ(MayOpenOutside(c.url), c.allowed);
    EXPECT_EQ(OpenRequestedWindowOutside(c.url),
              c.allowed ? OutsideOpening::kOpened : OutsideOpening::kRefused);
    if (c.allowed) {
      // The launcher receives the address exactly as given, not a lower-cased or trimmed form.
      EXPECT_EQ(launched_, std::vector<std::string>{c.url});
    } else {
      EXPECT_TRUE(launched_.empty());
    }
  }
}

TEST_F(PopupPolicyTest, TextWithAZeroByteIsRefused) {
  // The length of 30 keeps the zero byte and the file: text after it inside the string; a C-string
  // constructor would stop at the zero and leave an allowed https address.
  const std::string url("https://example.com/\0file:///x", 30);
  EXPECT_EQ(OpenRequestedWindowOutside(url), OutsideOpening::kRefused);
  EXPECT_TRUE(launched_.empty());
}

// The desktop without a program for the address: the failure is told apart
// from a refusal, and the page's notice names the address as plain text,
// whatever it holds.
TEST_F(PopupPolicyTest, AnAddressTheDesktopCannotOpenIsAFailure) {
  // This launcher reports failure, so an allowed address is attempted and gives kFailed, while a
  // refused one still never reaches the launcher.
  SetUriLauncherForTesting([this](const std::string& uri) {
    launched_.push_back(uri);
    return false;
  });
  EXPECT_EQ(OpenRequestedWindowOutside("https://example.com/"), OutsideOpening::kFailed);
  EXPECT_EQ(OpenRequestedWindowOutside("file:///etc/passwd"), OutsideOpening::kRefused);
  EXPECT_EQ(launched_, std::vector<std::string>{"https://example.com/"});

  // The address holds both quote kinds, a backslash, a closing script tag and a newline, each of
  // which would end or break an unescaped JavaScript string.
  const std::string url = "https://example.com/a'b\"c\\</script>\n";
  const std::string script = CannotOpenAddressScript(url);
  // One string literal and nothing else: read as JSON, it holds the
  // address unchanged.
  const std::string head = "alert(";
  const std::string tail = ");";
  // rfind(head, 0) returning 0 means the script starts with the head; with the tail check, the
  // text between them is exactly alert's argument.
  ASSERT_EQ(0u, script.rfind(head, 0)) << script;
  ASSERT_EQ(script.size() - tail.size(), script.rfind(tail)) << script;
  Json::Value literal;
  // Strict JSON parsing succeeds only for one well-formed quoted string, so the escaping is
  // checked by parsing rather than against a fixed text.
  ASSERT_TRUE(base::ReadJson(script.substr(head.size(), script.size() - head.size() - tail.size()),
                             base::JsonSyntax::kStrict, &literal))
      << script;
  ASSERT_TRUE(literal.isString()) << script;
  EXPECT_NE(std::string::npos, literal.asString().find("无法打开网页")) << literal.asString();
  EXPECT_NE(std::string::npos, literal.asString().find(url)) << literal.asString();
}

}  // namespace
