#include "app/net/service_hosts.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/json_text.h"
#include "tests/support/scoped_env_var.h"

namespace {

// One local server stands in for every service, over plain HTTP unless
// the override names https.
TEST(ServiceHostsTest, OverridePointsEveryServiceAtOneHost) {
  const struct {
    const char* value;
    const char* server;
  } cases[] = {
      {"127.0.0.1:8123", "http://127.0.0.1:8123"},
      {"http://127.0.0.1:8123", "http://127.0.0.1:8123"},
      {"https://127.0.0.1:8123", "https://127.0.0.1:8123"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const ServiceHosts hosts = ServiceHostsFor(c.value);
    const std::string server = c.server;
    EXPECT_EQ(server + "/", hosts.portal_url);
    EXPECT_EQ(server + "/bbs/", hosts.community_url);
    EXPECT_EQ(server, hosts.statistics_url);
    EXPECT_EQ(server, hosts.update_portal_url);
    EXPECT_EQ(server, hosts.update_url);
    EXPECT_TRUE(hosts.update_service_configured());
    EXPECT_TRUE(hosts.sign_in_service_configured());
  }
}

// A portal the build only names as a placeholder signs nobody in: the pages
// are told so instead of trying a host that cannot answer.
TEST(ServiceHostsTest, APlaceholderPortalIsNoSignInService) {
  const struct {
    const char* portal;
    bool served;
  } cases[] = {
      {"https://portal.tamblin.example/", false},
      {"https://PORTAL.Example./", false},
      {"http://example/", false},
      {"https://login.invalid:8443/", false},
      {"", false},
      {"not an address", false},
      {"https://portal.example.com/", true},
      {"https://example.com/", true},
      {"https://portal.examples/", true},
      {"http://127.0.0.1:8123/", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.portal);
    ServiceHosts hosts;
    hosts.portal_url = c.portal;
    EXPECT_EQ(c.served, hosts.sign_in_service_configured());
    const std::string script = ServiceHostsScript(hosts);
    const std::string object =
        script.substr(script.find('('), script.rfind(')') - script.find('(') + 1);
    const auto parsed = testing_support::ParseJson(object.substr(1, object.size() - 2));
    ASSERT_TRUE(parsed["signIn"].isBool()) << script;
    EXPECT_EQ(c.served, parsed["signIn"].asBool());
    ASSERT_TRUE(parsed["updates"].isBool()) << script;
    EXPECT_FALSE(parsed["updates"].asBool());
  }
}

// Without an override the build's values hold; the pages are always named.
TEST(ServiceHostsTest, BuildValuesWithoutOverride) {
  ASSERT_EQ(nullptr, getenv(kServiceHostOverrideVariable));
  const ServiceHosts hosts = ServiceHostsFor("");
  EXPECT_EQ(hosts.portal_url, GetServiceHosts().portal_url);
  EXPECT_EQ(hosts.community_url, GetServiceHosts().community_url);
  EXPECT_EQ(hosts.statistics_url, GetServiceHosts().statistics_url);
  EXPECT_EQ(hosts.update_url, GetServiceHosts().update_url);
  // The build's update service is reached over https, or not at all.
  for (const std::string& update : {hosts.update_portal_url, hosts.update_url}) {
    if (!update.empty()) {
      EXPECT_EQ(0u, update.find("https://")) << update;
    }
  }
  for (const std::string& page : {hosts.portal_url, hosts.community_url}) {
    ASSERT_FALSE(page.empty());
    EXPECT_EQ('/', page.back()) << page;
  }
}

// The override is read at each call: a test's server port reaches the
// client's next request.
TEST(ServiceHostsTest, OverrideFromTheEnvironment) {
  testing_support::ScopedEnvVar host(kServiceHostOverrideVariable, "127.0.0.1:9");
  EXPECT_EQ("http://127.0.0.1:9/", GetServiceHosts().portal_url);
  testing_support::ScopedEnvVar empty(kServiceHostOverrideVariable, "");
  EXPECT_EQ(ServiceHostsFor("").portal_url, GetServiceHosts().portal_url);
}

TEST(ServiceHostsTest, UpdateNeedsBothHosts) {
  ServiceHosts hosts;
  hosts.update_portal_url = "https://a";
  EXPECT_FALSE(hosts.update_service_configured());
  hosts.update_url = "https://b";
  EXPECT_TRUE(hosts.update_service_configured());
  hosts.update_portal_url.clear();
  EXPECT_FALSE(hosts.update_service_configured());
}

// The addresses reach the pages as data: quotes, a line break or a script
// end tag in a value stay inside their string.
TEST(ServiceHostsTest, PageScriptCarriesTheAddressesAsData) {
  ServiceHosts hosts;
  hosts.portal_url = "http://p/';alert(1);//\n</script>";
  hosts.community_url = "http://c/\"社区\"";
  const std::string script = ServiceHostsScript(hosts);
  const std::string prefix = "'use strict';\nconst ServiceHosts = Object.freeze(";
  ASSERT_EQ(0u, script.find(prefix)) << script;
  const std::string::size_type end = script.rfind(");\n");
  ASSERT_NE(std::string::npos, end);
  ASSERT_EQ(script.size() - 3, end);
  const std::string object = script.substr(prefix.size(), end - prefix.size());
  const auto parsed = testing_support::ParseJson(object);
  ASSERT_TRUE(parsed.isObject()) << object;
  EXPECT_EQ(hosts.portal_url, parsed["portal"].asString());
  EXPECT_EQ(hosts.community_url, parsed["community"].asString());
}

}  // namespace
