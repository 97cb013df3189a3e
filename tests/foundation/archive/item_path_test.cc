/*
 * Checks that RelativeItemPath turns archive item names into relative paths under the output
 * folder. It accepts either separator and drops dot and empty components. It refuses any name with
 * a ".." component anywhere and any name that starts with a separator.
 */
#include "foundation/archive/item_path.h"

#include <gtest/gtest.h>

namespace {

using sevenzip::RelativeItemPath;

TEST(RelativeItemPathTest, KeepsPathsInsideTheOutputFolder) {
  const struct {
    const char* item;
    const char* relative;
  } cases[] = {
      {"a.txt", "a.txt"},
      {"sub/a.txt", "sub/a.txt"},
      {"sub\\a.txt", "sub/a.txt"},    // Windows separators
      {"./sub//a.txt", "sub/a.txt"},  // dot and empty components dropped
      {"sub/./a.txt/", "sub/a.txt"},
      {"..a/b..", "..a/b.."},  // dots inside names are names
      {"...", "..."},
      {"[Content]", "[Content]"},
      {".", ""},  // the output folder itself
      {"", ""},
      {"C:x", "C:x"},  // only a name here
  };
  // Every name here must give a value; "." and "" both give the empty path, meaning the folder
  // itself.
  for (const auto& c : cases) {
    const auto relative = RelativeItemPath(c.item);
    ASSERT_TRUE(relative.has_value()) << c.item;
    EXPECT_EQ(c.relative, *relative) << c.item;
  }
}

TEST(RelativeItemPathTest, RefusesPathsThatCouldLeaveIt) {
  // A ".." component is refused wherever it stands and after either separator, and a leading slash
  // or backslash is refused, including a doubled one.
  for (const char* item : {"..", "../x", "a/../b", "a/..", "a\\..\\..\\x", "..\\x", "/etc/passwd",
                           "\\x", "//server/share", "./../x"}) {
    EXPECT_FALSE(RelativeItemPath(item).has_value()) << item;
  }
}

}  // namespace
