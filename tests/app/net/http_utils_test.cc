#include "app/net/http_utils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

TEST(HttpUtilsTest, ErrorStatusesAreTheListedRanges) {
  for (int status : {400, 404, 415, 449, 500, 503, 505}) {
    EXPECT_TRUE(net::IsHttpErrorStatus(status)) << status;
  }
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

TEST(HttpUtilsTest, UserAgentNamesTheSystem) {
  EXPECT_THAT(net::BuildUserAgent(),
              ::testing::MatchesRegex("Mozilla/5\\.0 \\([^;()]+ [0-9]+\\.[0-9]+(; WOW64)?\\) "
                                      "OrlemHttpRequest/1\\.0"));
  // A 64-bit program is never a 32-bit one on a 64-bit system.
  if (sizeof(void*) == 8) {
    EXPECT_FALSE(net::IsWindows64Bit());
  }
}

}  // namespace
