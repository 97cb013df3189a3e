// The hosts of the update service, fixed when the client is built
// (TAMBLIN_PORTAL_HOST and TAMBLIN_UPDATE_HOST in CMake): the portal's host
// serves the version document, the update host the file lists and archives.
// A build without them has no update check: it asks nobody.
#pragma once

#ifndef TAMBLIN_PORTAL_HOST
#define TAMBLIN_PORTAL_HOST ""
#endif
#ifndef TAMBLIN_UPDATE_HOST
#define TAMBLIN_UPDATE_HOST ""
#endif

constexpr char kPortalHost[] = TAMBLIN_PORTAL_HOST;
constexpr char kUpdateHost[] = TAMBLIN_UPDATE_HOST;
constexpr bool kUpdateServiceConfigured = sizeof(kPortalHost) > 1 && sizeof(kUpdateHost) > 1;
