/*
 * Checks the HTTP helpers one at a time: which status codes count as errors, how a broken-down UTC
 * time is written as an HTTP date, how trailing white space is cut from narrow and UTF-16 text,
 * the shape of the user agent and its 64-bit test, and that the request window message is
 * registered once.
 */
#include "app/net/http_utils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/win/registered_message.h"

namespace {

TEST(HttpUtilsTest, ErrorStatusesAreTheListedRanges) {
  for (int status : {400, 404, 415, 449, 500, 503, 505}) {
    EXPECT_TRUE(net::IsHttpErrorStatus(status)) << status;
  }
  // Together with the true cases these bound the error ranges as 400 to 415, 449 alone and 500 to
  // 505; 416, 429, 448, 450, 499 and 506 each sit just outside one of them.
  for (int status : {-1, 0, 200, 304, 399, 416, 429, 448, 450, 499, 506, 599}) {
    EXPECT_FALSE(net::IsHttpErrorStatus(status)) << status;
  }
}

TEST(HttpUtilsTest, FormatsHttpDates) {
  std::tm utc{};
  const time_t when = 784111777;  // 1994-11-06 08:49:37 UTC, a Sunday
  gmtime_r(&when, &utc);
  EXPECT_EQ("Sun, 06 Nov 1994 08:49:37", net::FormatHttpDate(utc));

  const time_t later = 1704067199;  // 2023-12-31 23:59:59 UTC
  gmtime_r(&later, &utc);
  EXPECT_EQ("Sun, 31 Dec 2023 23:59:59", net::FormatHttpDate(utc));
}

TEST(HttpUtilsTest, DateWithFieldsOutOfRangeIsEmpty) {
  std::tm utc{};
  // Month 12 is one past the last valid tm_mon, and weekdays -1 and 7 fall outside 0 to 6; any of
  // them gives an empty string rather than a name.
  utc.tm_mon = 12;
  EXPECT_EQ("", net::FormatHttpDate(utc));
  utc.tm_mon = 0;
  utc.tm_wday = -1;
  EXPECT_EQ("", net::FormatHttpDate(utc));
  utc.tm_wday = 7;
  EXPECT_EQ("", net::FormatHttpDate(utc));
}

TEST(HttpUtilsTest, TrimsTrailingWhiteSpaceOnly) {
  const struct {
    std::string text, trimmed;
  } cases[] = {
      {"value \t\r\n\v\f", "value"},
      {"  inner  space  ", "  inner  space"},
      {"\xE4\xB8\xAD\xA0", "\xE4\xB8\xAD\xA0"},
      {" \n ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.trimmed, net::TrimTrailingSpace(c.text));
}

// Besides ASCII white space, the no-break, ideographic, em and line-separator spaces are cut,
// while a zero width space or a letter at the end stays.
TEST(HttpUtilsTest, TrimsTrailingWideWhiteSpace) {
  const struct {
    std::u16string text, trimmed;
  } cases[] = {
      {u"value \t\r\n\v\f", u"value"},
      {u"  inner  space  ", u"  inner  space"},
      {u"name\u00A0\u3000\u2003\u2028", u"name"},
      {u"\u4E2D\u00E4", u"\u4E2D\u00E4"},
      {u"zero width\u200B", u"zero width\u200B"},  // not a space
      {u" \n ", u""},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.trimmed == net::TrimTrailingSpaceW(c.text));
}

// The token reports the machine, so a 64-bit program on an x86-64 machine
// sends it too.
TEST(HttpUtilsTest, UserAgentNamesTheSystemAndASixtyFourBitMachine) {
  EXPECT_THAT(net::BuildUserAgent(),
              ::testing::MatchesRegex("Mozilla/5\\.0 \\([^;()]+ [0-9]+\\.[0-9]+(; WOW64)?\\) "
                                      "OrlemHttpRequest/1\\.0"));
  for (const char* machine : {"x86_64", "ia64"}) {
    EXPECT_TRUE(net::IsSixtyFourBitMachine(machine)) << machine;
  }
  for (const char* machine : {"i686", "i386", "armv7l", "aarch64", ""}) {
    EXPECT_FALSE(net::IsSixtyFourBitMachine(machine)) << machine;
  }
#if defined(__x86_64__)
  EXPECT_TRUE(net::IsWindows64Bit());
  EXPECT_THAT(net::BuildUserAgent(), ::testing::HasSubstr("; WOW64)"));
#endif
}

TEST(HttpUtilsTest, TheRequestMessageIsRegisteredOnce) {
  const unsigned int message = net::GetHttpRequestMessage();
  // Expects an id in the registered range from 0xC000, the same id on a second call, and the same
  // id as registering the name directly.
  EXPECT_GE(message, 0xC000u);
  EXPECT_EQ(message, net::GetHttpRequestMessage());
  EXPECT_EQ(message, win::RegisterWindowMessage("Base/Net/HttpRequest"));
}

}  // namespace
