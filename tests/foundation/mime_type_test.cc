/*
 * Checks that MimeTypeFromExtension recognises only a few lower-case extensions, matched exactly
 * against the text after the last dot, and that it sets the output string on every call.
 */
#include "foundation/mime_type.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(MimeTypeTest, KnowsThePageBundleTypesByExactExtension) {
  const struct {
    const char* name;
    bool known;
    const char* type;
  } cases[] = {
      {"index.html", true, "text/html"},
      {"app.min.js", true, "text/javascript"},
      {"css/main.css", true, "text/css"},
      {"img/logo.png", true, "image/png"},
      {"photo.jpg", true, "image/jpg"},
      {"spin.gif", true, "image/gif"},
      {"logo.PNG", false, ""},
      {"photo.jpeg", false, ""},
      {"page.htm", false, ""},
      {"data.json", false, ""},
      {"icon.svg", false, ""},
      {"a.html.bak", false, ""},
      {"trailing.", false, ""},
      {"README", true, ""},
      {"", true, ""},
  };
  for (const auto& c : cases) {
    // Starting from "stale" shows the output is rewritten each time: unknown extensions leave it
    // empty, and a name with no dot, such as "README" or "", counts as known with an empty type.
    std::string type = "stale";
    EXPECT_EQ(c.known, MimeTypeFromExtension(c.name, &type)) << c.name;
    EXPECT_EQ(c.type, type) << c.name;
  }
}

}  // namespace
