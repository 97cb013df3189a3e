#include "foundation/zelvo/version_number.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(VersionNumberTest, ParseTable) {
  const struct {
    std::string text;
    std::string delimiters;
    uint32_t major, minor, revision, build;
  } cases[] = {
      {"2.15.3.43905", "-_.", 2, 15, 3, 43905},
      {"15.3.43905", "-_.", 0, 15, 3, 43905},
      {"1.2.3.4.5", "-_.", 0, 3, 4, 5},  // five parts: no major
      {"9.8.7.6.5.4", "-_.", 0, 6, 5, 4},
      {"1.2", "-_.", 0, 0, 1, 2},
      {"", "-_.", 0, 0, 0, 0},
      {"1-2_3.4", "-_.", 1, 2, 3, 4},
      {"1..2", "-_.", 0, 0, 1, 2},
      {".5.", "-_.", 0, 0, 0, 5},
      {"r3.x", "-_.", 0, 0, 0, 0},
      {" 7", "-_.", 0, 0, 0, 7},
      {"3.0.1x.7", "-_.", 3, 0, 1, 7},
      {"2147483648", "-_.", 0, 0, 0, 2147483647},  // clamps as atoi does
      {"4294967296.1", "-_.", 0, 0, 2147483647, 1},
      {"-1", "-_.", 0, 0, 0, 1},  // '-' is a delimiter here
      // With '-' outside the set, a sign: atoi's int wraps into the field.
      {"-1", "._", 0, 0, 0, 4294967295u},
      {"-2147483649", "._", 0, 0, 0, 2147483648u},
  };
  for (const auto& c : cases) {
    VersionNumber version;
    version.Parse(c.text, c.delimiters);
    EXPECT_EQ(c.major, version.major) << c.text;
    EXPECT_EQ(c.minor, version.minor) << c.text;
    EXPECT_EQ(c.revision, version.revision) << c.text;
    EXPECT_EQ(c.build, version.build) << c.text;
  }
}

TEST(VersionNumberTest, ParseReplacesEveryNumber) {
  VersionNumber version;
  version.Parse("1.2.3.4", "-_.");
  version.Parse("5", "-_.");
  EXPECT_EQ("0.0.0.5", version.ToString());
  version.Parse("1:2", ":");
  EXPECT_EQ("0.0.1.2", version.ToString());
}

TEST(VersionNumberTest, ToStringAndShortString) {
  const struct {
    uint32_t major, minor, revision, build;
    std::string full;
    std::string short_form;
  } cases[] = {
      {0, 0, 0, 0, "0.0.0.0", "0"},
      {0, 0, 0, 7, "0.0.0.7", "7"},
      {0, 1, 0, 7, "0.1.0.7", "0.1.0.7"},
      {0, 0, 1, 0, "0.0.1.0", "0.0.1.0"},
      {2, 15, 3, 43905, "2.15.3.43905", "2.15.3.43905"},
      {4294967295u, 0, 0, 4294967295u, "4294967295.0.0.4294967295", "4294967295.0.0.4294967295"},
  };
  for (const auto& c : cases) {
    VersionNumber version;
    version.major = c.major;
    version.minor = c.minor;
    version.revision = c.revision;
    version.build = c.build;
    EXPECT_EQ(c.full, version.ToString());
    EXPECT_EQ(c.short_form, version.ToShortString());
  }
  EXPECT_EQ("0.0.0.0", VersionNumber().ToString());
}

}  // namespace
}  // namespace zelvo
