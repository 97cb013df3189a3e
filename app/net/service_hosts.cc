#include "app/net/service_hosts.h"

#include <cstdlib>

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
  return host.empty() ? std::string() : scheme + host;
}

}  // namespace

bool ServiceHosts::update_service_configured() const {
  return !update_portal_url.empty() && !update_url.empty();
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
  return ServiceHostsFor(value ? value : "");
}

std::string ServiceHostsScript(const ServiceHosts& hosts) {
  // Written as JSON: the addresses are data, never script.
  base::Value values;
  values.Set("portal", base::Value(hosts.portal_url));
  values.Set("community", base::Value(hosts.community_url));
  return "'use strict';\nconst ServiceHosts = Object.freeze(" +
         base::JSONWriter::WritePrettyPrinted(values) + ");\n";
}
