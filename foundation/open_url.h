// Opening a web address or a file the way the desktop would: a web page in
// the user's default browser, a file with the program the desktop
// associates with it.
#pragma once

#include <functional>
#include <string>

// Opens `url_or_path` (UTF-8). False when the desktop has no program for it
// or the program could not be started; what the program does then is not
// known.
bool OpenUrl(const std::string& url_or_path);

// Opens the web address `url` (UTF-8, http or https) in the user's default
// browser, the one OpenUrl opens it in. Whether it gets a window of its own
// (`new_window`) is the browser's choice: the desktop has no way to ask.
// Any other text opens nothing: what is asked to go to a browser must not
// start the program the desktop associates with a file. Whether anything
// opened is not reported.
void OpenUrlInIE(const std::string& url, bool new_window);

// The URI OpenUrl hands to the desktop: the text itself when it begins with
// a URI scheme ("https:", "mailto:"), else a file: URI of the path (a
// relative path taken from the current folder); empty for empty text.
std::string UriForOpening(const std::string& url_or_path);

// Replaces what launches a URI (the desktop's default handler), which says
// whether it took the URI. Tests set it so that nothing is ever opened; an
// empty function restores the desktop's.
using UriLauncher = std::function<bool(const std::string& uri)>;
void SetUriLauncherForTesting(UriLauncher launcher);
