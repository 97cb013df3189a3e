/*
 * Works out the addresses of the portal, community, statistics and update services, either from
 * build-time macros or from a single server named in an environment variable. It can also write a
 * script that gives a page some of these addresses. GetServiceHosts reads the variable and passes
 * it to ServiceHostsFor. ServiceHostsScript publishes the portal and community addresses together
 * with two flags saying whether sign-in and updates are configured. An update macro left undefined
 * yields no URL, so update_service_configured is false.
 */
#include "app/net/service_hosts.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "app/net/url_parts.h"
#include "platform/base/json/json_writer.h"
#include "platform/base/json/values.h"

#ifndef TAMBLIN_PORTAL_URL
#define TAMBLIN_PORTAL_URL ""
#endif
#ifndef TAMBLIN_COMMUNITY_URL
#define TAMBLIN_COMMUNITY_URL ""
#endif
#ifndef TAMBLIN_STATISTICS_HOST
#define TAMBLIN_STATISTICS_HOST ""
#endif
#ifndef TAMBLIN_UPDATE_PORTAL_HOST
#define TAMBLIN_UPDATE_PORTAL_HOST ""
#endif
#ifndef TAMBLIN_UPDATE_HOST
#define TAMBLIN_UPDATE_HOST ""
#endif

namespace {

// "scheme://host", or nothing for no host.
std::string Served(const char* scheme, const std::string& host) {
  // The scheme is prefixed as it is, so the host must not carry its own scheme.
  return host.empty() ? std::string() : scheme + host;
}

}  // namespace

bool ServiceHosts::update_service_configured() const {
  // Both update addresses have to be present.
  return !update_portal_url.empty() && !update_url.empty();
}

bool ServiceHosts::sign_in_service_configured() const {
  const net::UrlParts parts(portal_url);
  if (!parts.IsValid()) return false;
  std::string host = parts.host();
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // For example, "Portal.Example." is lower-cased and loses one trailing dot, becoming
  // "portal.example". It then ends in ".example" and is rejected.
  if (!host.empty() && host.back() == '.') host.pop_back();
  // Names kept for examples and for what must never resolve.
  for (const char* reserved : {"example", "invalid"}) {
    if (host == reserved) return false;
    const std::string suffix = std::string(".") + reserved;
    // The suffix has to follow a dot, so "myexample" passes, while a host equal to the bare name
    // is caught by the equality test above.
    if (host.size() > suffix.size() &&
        host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return false;
    }
  }
  return true;
}

ServiceHosts ServiceHostsFor(const std::string& override_host) {
  if (override_host.empty()) {
    return ServiceHosts{
        TAMBLIN_PORTAL_URL, TAMBLIN_COMMUNITY_URL, Served("http://", TAMBLIN_STATISTICS_HOST),
        Served("https://", TAMBLIN_UPDATE_PORTAL_HOST), Served("https://", TAMBLIN_UPDATE_HOST)};
  }
  // A scheme named is kept; a bare host is served over plain HTTP.
  const std::string server =
      override_host.find("://") == std::string::npos ? "http://" + override_host : override_host;
  return ServiceHosts{server + "/", server + "/bbs/", server, server, server};
}

ServiceHosts GetServiceHosts() {
  const char* value = std::getenv(kServiceHostOverrideVariable);
  // When the variable is unset, the addresses come from the build-time macros.
  return ServiceHostsFor(value ? value : "");
}

std::string ServiceHostsScript(const ServiceHosts& hosts) {
  // Written as JSON: the addresses are data, never script.
  base::Value values;
  // Only four keys go into the object: portal, community, signIn and updates. The statistics and
  // update addresses are not included.
  values.Set("portal", base::Value(hosts.portal_url));
  values.Set("community", base::Value(hosts.community_url));
  values.Set("signIn", base::Value(hosts.sign_in_service_configured()));
  values.Set("updates", base::Value(hosts.update_service_configured()));
  // The object is frozen, so the page's scripts cannot change these values.
  return "'use strict';\nconst ServiceHosts = Object.freeze(" +
         base::JSONWriter::WritePrettyPrinted(values) + ");\n";
}
