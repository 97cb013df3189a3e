// Windows a page asks for (window.open, links with a target) never open in
// the program: the address goes to the user's own browser or mail program,
// and only for the schemes those are for.
#pragma once

#include <string>

// True for http, https and mailto URLs (the scheme compared without case).
// Anything else (file:, javascript:, data:, other programs' schemes) must
// never reach the desktop's opener on a page's say-so.
bool MayOpenOutside(const std::string& url);

// Hands `url` to the desktop's opener when MayOpenOutside; true when it did.
bool OpenRequestedWindowOutside(const std::string& url);
