// Windows a page asks for (window.open, links with a target) never open in
// the program: the address goes to the user's own browser or mail program,
// and only for the schemes those are for.
#pragma once

#include <string>

// True for http, https and mailto URLs (the scheme compared without case).
// Anything else (file:, javascript:, data:, other programs' schemes) must
// never reach the desktop's opener on a page's say-so.
bool MayOpenOutside(const std::string& url);

enum class OutsideOpening {
  kRefused,  // not an address for the desktop: nothing happened
  kOpened,
  kFailed,  // the desktop has no program for it, or it could not start
};
// Hands `url` to the desktop's opener when MayOpenOutside.
OutsideOpening OpenRequestedWindowOutside(const std::string& url);

// A script telling the player, in the page's own notice, that the desktop
// could not open `url`, naming it so that it can be copied.
std::string CannotOpenAddressScript(const std::string& url);
