/*
 * Turns text into a URI, keeping it as is when it has a scheme and otherwise making a file: URI of
 * the canonical path. That URI goes to a launcher: the one tests set, else GIO's default handler.
 * OpenUrlInIE lets only http and https through to OpenUrl.
 */
#include "foundation/open_url.h"

#include <gio/gio.h>

#include <cstring>
#include <mutex>

namespace {

std::mutex g_launcher_lock;
UriLauncher& TestLauncher() {
  static UriLauncher launcher;
  return launcher;
}

bool LaunchWithDesktop(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return true;
  g_clear_error(&error);
  return false;
}

}  // namespace

std::string UriForOpening(const std::string& url_or_path) {
  if (url_or_path.empty()) return std::string();
  // The scheme comes back interned: nothing to free.
  if (g_uri_peek_scheme(url_or_path.c_str()) != nullptr) return url_or_path;
  // With no base folder, a relative path is taken from the current folder, and "." and ".." are
  // folded.
  char* absolute = g_canonicalize_filename(url_or_path.c_str(), nullptr);
  char* uri = g_filename_to_uri(absolute, nullptr, nullptr);
  std::string result = uri ? uri : "";
  g_free(uri);
  g_free(absolute);
  return result;
}

bool OpenUrl(const std::string& url_or_path) {
  std::string uri = UriForOpening(url_or_path);
  if (uri.empty()) return false;
  UriLauncher launcher;
  {
    std::lock_guard<std::mutex> hold(g_launcher_lock);
    // The launcher is copied under the lock and called outside it, so a launcher that blocks, or
    // that sets a new launcher, never holds the lock.
    launcher = TestLauncher();
  }
  return launcher ? launcher(uri) : LaunchWithDesktop(uri);
}

void SetUriLauncherForTesting(UriLauncher launcher) {
  std::lock_guard<std::mutex> hold(g_launcher_lock);
  TestLauncher() = std::move(launcher);
}

void OpenUrlInIE(const std::string& url, bool /*new_window*/) {
  const char* scheme = g_uri_peek_scheme(url.c_str());
  if (scheme == nullptr || (strcmp(scheme, "http") != 0 && strcmp(scheme, "https") != 0)) return;
  OpenUrl(url);
}
