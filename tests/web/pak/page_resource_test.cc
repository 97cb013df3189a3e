#include "web/pak/page_resource.h"

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/path_service.h"
#include "tests/support/temp_dir.h"
#include "web/pak/program_resources.h"
#include "web/pak/resource_pak.h"
#include "web/pak/resource_pak_format.h"
#include "web/pak/resource_pak_writer.h"

namespace {

// Each test gets its own resources.pak in the program folder, gone again
// afterwards.
class PageResourceTest : public ::testing::Test {
 protected:
  void TearDown() override { unlink(GetResourcePakPath().c_str()); }

  void InstallBundle(const std::vector<PakMember>& members) {
    std::string error;
    ASSERT_TRUE(WriteResourcePak(GetResourcePakPath(), members, kResourcePakPassword, &error))
        << error;
  }
};

TEST_F(PageResourceTest, BundleLivesInTheProgramFolder) {
  EXPECT_EQ(base::GetExecutableDirectory() + "/resources.pak", GetResourcePakPath());
}

TEST_F(PageResourceTest, ServesMembersWithTheTypeOfTheirExtension) {
  InstallBundle({{"index.html", "<html>main</html>"},
                 {"js/app.js", "var a = 1;"},
                 {"css/main.css", "body{}"},
                 {"img/a.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
                 {"img/b.jpg", "jpeg"},
                 {"img/c.gif", "GIF89a"},
                 {"notes.txt", "text"},
                 {"README", "no extension"},
                 {"logo.PNG", "upper-case extension"},
                 {"empty.html", ""}});
  const struct {
    const char* entry;
    const char* type;  // null: nothing is served
    std::string data;
  } cases[] = {
      {"index.html", "text/html", "<html>main</html>"},
      {"Index.html", "text/html", "<html>main</html>"},
      {"JS/App.js", "text/javascript", "var a = 1;"},
      {"css/main.css", "text/css", "body{}"},
      {"img/a.png", "image/png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
      {"img/b.jpg", "image/jpg", "jpeg"},
      {"img/c.gif", "image/gif", "GIF89a"},
      // The extension decides the type and is compared exactly, even though
      // the member itself would be found in any letter case.
      {"INDEX.HTML", nullptr, ""},
      {"logo.PNG", nullptr, ""},
      {"notes.txt", nullptr, ""},
      {"README", nullptr, ""},
      {"empty.html", nullptr, ""},
      {"missing.html", nullptr, ""},
      {"", nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const std::optional<PageResource> got = LoadPageResource(c.entry);
    if (!c.type) {
      EXPECT_FALSE(got.has_value());
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(c.type, got->mime_type);
    EXPECT_EQ(c.data, got->data);
  }
}

TEST_F(PageResourceTest, NothingWithoutABundle) {
  EXPECT_FALSE(LoadPageResource("index.html"));
  EXPECT_FALSE(OpenResourcePakMember("index.html"));
}

// Every request opens the bundle afresh: a bundle replaced while the client
// runs serves its new content.
TEST_F(PageResourceTest, ReplacedBundleServesItsNewContent) {
  InstallBundle({{"index.html", "first"}});
  ASSERT_TRUE(LoadPageResource("index.html"));
  EXPECT_EQ("first", LoadPageResource("index.html")->data);
  InstallBundle({{"index.html", "second"}});
  ASSERT_TRUE(LoadPageResource("index.html"));
  EXPECT_EQ("second", LoadPageResource("index.html")->data);
}

// What the program writes itself wins over the bundle's member of that name,
// with the type of its extension; other members still come from the bundle.
TEST_F(PageResourceTest, ProgramWrittenMembersComeFirst) {
  InstallBundle({{"hosts.js", "from the bundle"}, {"index.html", "main"}});
  AddProgramPageResource("hosts.js", "first");
  AddProgramPageResource("hosts.js", "from the program");
  ASSERT_TRUE(LoadPageResource("hosts.js"));
  EXPECT_EQ("from the program", LoadPageResource("hosts.js")->data);
  EXPECT_EQ("text/javascript", LoadPageResource("hosts.js")->mime_type);
  EXPECT_EQ("main", LoadPageResource("index.html")->data);
  // Matched exactly, and served without any bundle.
  EXPECT_EQ("from the bundle", LoadPageResource("Hosts.js")->data);
  TearDown();
  EXPECT_EQ("from the program", LoadPageResource("hosts.js")->data);
}

// Pages built into the program file: the name table maps its one name to
// the id that means "not found", so the "res" host never delivers content.
TEST(ProgramResourcesTest, FindNothing) {
  for (const char* name : {"index.html", "INDEX.HTML", "splash.html", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(0, GetResourceId(name));
    EXPECT_FALSE(GetResourceReader(name));
    std::string bytes = "kept";
    EXPECT_FALSE(GetResourceString(name, &bytes));
    EXPECT_EQ("kept", bytes);
  }
  size_t size = 1;
  const void* data = &size;
  EXPECT_FALSE(LoadBinaryResource(0, &size, &data));
  EXPECT_EQ(0u, size);
  EXPECT_EQ(nullptr, data);
}

}  // namespace
