// Pages served out of the program folder's resources.pak through the tbres
// scheme, as the client serves them: a bundle under the right password loads
// and talks to native code; one under another password serves nothing.
#include <string>
#include <vector>

#include "platform/base/path_service.h"
#include "tests/platform/cef/display/web_view_fixture.h"
#include "web/resource_pak_format.h"
#include "web/resource_pak_writer.h"

namespace web_test {
namespace {

constexpr char kPakPage[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><script src="pak.js"></script></head><body><script>
app.sendMessage('tb.test.pak_page', [location.href, typeof fromScript === 'string' ? fromScript : '']);
</script></body></html>)HTML";

class ResourcePakTest : public WebViewTest {
 protected:
  static std::string PakPath() {
    return base::GetExecutableDirectory() + "/" + kResourcePakFileName;
  }

  static void WriteBundle(const std::string& password) {
    const std::vector<PakMember> members = {
        {"pak.html", kPakPage},
        {"pak.js", "var fromScript = '脚本已载入';"},
    };
    std::string error;
    ASSERT_TRUE(WriteResourcePak(PakPath(), members, password, &error)) << error;
  }

  void TearDown() override { unlink(PakPath().c_str()); }
};

// Member names are matched whatever their letter case; the extension that
// picks the MIME type is compared as written.
TEST_F(ResourcePakTest, MembersOfTheBundleAreServedByAnyLetterCase) {
  WriteBundle(kResourcePakPassword);
  auto host = Open("tbres:///zip/PAK.html");
  TestClient* client = host->client.get();
  ASSERT_TRUE(RunUntil([&] { return !client->Named("tb.test.pak_page").empty(); }));
  CefRefPtr<CefListValue> args = client->Named("tb.test.pak_page")[0]->GetArgumentList();
  EXPECT_EQ("tbres://zip/PAK.html", args->GetString(0));
  EXPECT_EQ("脚本已载入", args->GetString(1));  // the script came out of the bundle too
}

TEST_F(ResourcePakTest, ABundleUnderAnotherPasswordServesNothing) {
  WriteBundle("not the bundle's password");
  auto host = Open("tbres:///zip/pak.html");
  TestClient* client = host->client.get();
  // The request was made and answered with a failure: no page ever ran.
  ASSERT_TRUE(RunUntil([&] {
    for (const std::string& url : Server()->Requested()) {
      if (url == "tbres://zip/pak.html") return true;
    }
    return false;
  }));
  RunFor(500);
  EXPECT_TRUE(client->Named("tb.test.pak_page").empty());
}

}  // namespace
}  // namespace web_test
