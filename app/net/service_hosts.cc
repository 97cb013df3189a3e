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

bool ServiceHosts::update_service_configured() const {
  return !update_portal_host.empty() && !update_host.empty();
}

ServiceHosts ServiceHostsFor(const std::string& override_host) {
  if (override_host.empty()) {
    return ServiceHosts{TAMBLIN_PORTAL_URL, TAMBLIN_COMMUNITY_URL, TAMBLIN_STATISTICS_HOST,
                        TAMBLIN_UPDATE_PORTAL_HOST, TAMBLIN_UPDATE_HOST};
  }
  const std::string home = "http://" + override_host + "/";
  return ServiceHosts{home, home + "bbs/", override_host, override_host, override_host};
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
