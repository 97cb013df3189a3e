// The maker's services this client talks to. Their addresses are fixed when
// the program is built (CMake: TAMBLIN_PORTAL_URL, TAMBLIN_COMMUNITY_URL,
// TAMBLIN_STATISTICS_HOST, TAMBLIN_UPDATE_PORTAL_HOST, TAMBLIN_UPDATE_HOST);
// the native code reads them here and the pages read the same values from
// the "service_hosts.js" this file writes for them.
#pragma once

#include <string>

struct ServiceHosts {
  std::string portal_url;          // the portal's home page, ending in '/'
  std::string community_url;       // the community's home page, ending in '/'
  std::string statistics_host;     // "host[:port]" serving /stat.php; empty: nothing is reported
  std::string update_portal_host;  // "host[:port]" of the version document
  std::string update_host;         // "host[:port]" of the file lists and archives

  // Both update hosts are known; without them nobody is asked for updates.
  bool update_service_configured() const;
};

// The name of the environment variable that points every service at one
// "host:port" (plain HTTP), so that a local stand-in server can answer a
// whole client: the portal becomes "http://HOST/", the community
// "http://HOST/bbs/", and the statistics and update hosts HOST.
inline constexpr char kServiceHostOverrideVariable[] = "TAMBLIN_SERVICE_HOST";

// The build's addresses, or those the override names when it is set and not
// empty (read at each call, so a test can point one client at its server).
ServiceHosts GetServiceHosts();

// The addresses for an override value; the build's when `override_host` is
// empty.
ServiceHosts ServiceHostsFor(const std::string& override_host);

// The page script that gives the pages the frozen object `ServiceHosts`
// with `portal` and `community`.
std::string ServiceHostsScript(const ServiceHosts& hosts);

// The name the pages load that script by.
inline constexpr char kServiceHostsScriptName[] = "service_hosts.js";
