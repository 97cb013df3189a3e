/*
 * Stores one noted URL per view as GObject data under a fixed key. The g_strdup copy is freed by
 * g_free when it is replaced, taken or the view is destroyed.
 */
#include "platform/cef/browser/client_load.h"

#include <glib-object.h>

namespace cef_internal {
namespace {
constexpr char kClientLoadKey[] = "tamblin-client-load";
}  // namespace

void NoteClientLoad(WebKitWebView* view, const std::string& url) {
  g_object_set_data_full(G_OBJECT(view), kClientLoadKey, g_strdup(url.c_str()), g_free);
}

bool TakeClientLoad(WebKitWebView* view, const std::string& url) {
  const char* noted = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kClientLoadKey));
  if (noted == nullptr || url != noted) return false;
  // Setting null frees the noted copy, so a second identical load is not taken again.
  g_object_set_data(G_OBJECT(view), kClientLoadKey, nullptr);
  return true;
}

}  // namespace cef_internal
