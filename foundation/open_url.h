// Opening a web address or a file the way the desktop would: a web page in
// the user's default browser, a file with the program the desktop
// associates with it.
#pragma once

#include <functional>
#include <string>

// Opens `url_or_path` (UTF-8). Whether anything opened is not reported.
void OpenUrl(const std::string& url_or_path);

// The URI OpenUrl hands to the desktop: the text itself when it begins with
// a URI scheme ("https:", "mailto:"), else a file: URI of the path (a
// relative path taken from the current folder); empty for empty text.
std::string UriForOpening(const std::string& url_or_path);

// Replaces what launches a URI (the desktop's default handler). Tests set it
// so that nothing is ever opened; an empty function restores the desktop's.
using UriLauncher = std::function<void(const std::string& uri)>;
void SetUriLauncherForTesting(UriLauncher launcher);
