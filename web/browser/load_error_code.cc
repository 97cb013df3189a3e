/*
 * Maps a failed load's GError domain and code to the network-stack codes the error page names, or
 * to the aborted and unknown-scheme codes that show no page. Each domain is checked in turn, and
 * any code without a match falls through to kFailed.
 */
#include "web/browser/load_error_code.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "web/browser/load_error_page.h"

namespace {

constexpr int kFailed = -2;
constexpr int kTimedOut = -7;
constexpr int kConnectionRefused = -102;
constexpr int kNameNotResolved = -105;

}  // namespace

int LoadErrorCode(GQuark domain, int code) {
  if (domain == WEBKIT_NETWORK_ERROR) {
    if (code == WEBKIT_NETWORK_ERROR_CANCELLED) return kLoadErrorAborted;
    if (code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL) return kLoadErrorUnknownScheme;
  } else if (domain == WEBKIT_POLICY_ERROR) {
    // A navigation that became a download, or that a policy stopped.
    if (code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) {
      return kLoadErrorAborted;
    }
    if (code == WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI) return kLoadErrorUnknownScheme;
  } else if (domain == G_RESOLVER_ERROR) {
    if (code == G_RESOLVER_ERROR_NOT_FOUND) return kNameNotResolved;
  } else if (domain == G_IO_ERROR) {
    if (code == G_IO_ERROR_CONNECTION_REFUSED) return kConnectionRefused;
    if (code == G_IO_ERROR_TIMED_OUT) return kTimedOut;
    // A cancelled I/O counts as aborted, like WebKit's own cancellation, so it shows no error
    // page.
    if (code == G_IO_ERROR_CANCELLED) return kLoadErrorAborted;
  }
  return kFailed;
}
