// The maker's services this client talks to. Their addresses are fixed when
// the program is built (CMake: TAMBLIN_PORTAL_URL, TAMBLIN_COMMUNITY_URL,
// TAMBLIN_STATISTICS_HOST, TAMBLIN_UPDATE_PORTAL_HOST, TAMBLIN_UPDATE_HOST);
// the native code reads them here and the pages read the same values from
// the "service_hosts.js" this file writes for them.
#pragma once

#include <string>

// The services other than the pages are named by "scheme://host[:port]",
// without a path.
struct ServiceHosts {
  std::string portal_url;     // the portal's home page, ending in '/'
  std::string community_url;  // the community's home page, ending in '/'
  // Serving /stat.php (a build's host over http); empty: nothing is reported.
  std::string statistics_url;
  // The version document's, and the file lists' and archives' (a build's
  // hosts over https: the update takes program files from them, and takes
  // them only over https).
  std::string update_portal_url;
  std::string update_url;

  // Both update hosts are known; without them nobody is asked for updates.
  bool update_service_configured() const;
  // The portal names a host that can answer a sign-in: not empty, and not a
  // name reserved for examples (the build's placeholder), which never
  // resolves. Without one the login window says so instead of trying.
  bool sign_in_service_configured() const;
};

// The name of the environment variable that points every service at one
// server, so that a local stand-in server can answer a whole client:
// "HOST" (a host and port) for plain HTTP, "https://HOST" for https. The
// portal becomes "SCHEME://HOST/", the community "SCHEME://HOST/bbs/", and
// the statistics and update services "SCHEME://HOST".
inline constexpr char kServiceHostOverrideVariable[] = "TAMBLIN_SERVICE_HOST";

// The build's addresses, or those the override names when it is set and not
// empty (read at each call, so a test can point one client at its server).
ServiceHosts GetServiceHosts();

// The addresses for an override value; the build's when `override_host` is
// empty.
ServiceHosts ServiceHostsFor(const std::string& override_host);

// The page script that gives the pages the frozen object `ServiceHosts`
// with `portal` and `community`, and the flags `signIn` and `updates`
// (whether the build has those services).
std::string ServiceHostsScript(const ServiceHosts& hosts);

// The name the pages load that script by.
inline constexpr char kServiceHostsScriptName[] = "service_hosts.js";
