// The error codes the load error page names, from WebKit's load errors:
// the network stack's numbering (-102 for a refused connection and so on),
// which is what the pages and their users have always been shown.
#pragma once

#include <glib.h>

// The code for an error of `domain` (a GError quark) with `code`; -2 (a
// plain failure) for anything without a closer match.
int LoadErrorCode(GQuark domain, int code);
