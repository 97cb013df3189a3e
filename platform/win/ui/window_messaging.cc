#include "platform/win/ui/window_messaging.h"

#include <glib.h>

#include <optional>
#include <utility>

#include "platform/base/logging.h"
#include "platform/win/ui/window_state.h"
#include "platform/win/ui/windowing.h"

namespace win {
namespace {

// One message per dispatch, from a source that may run again inside its own
// dispatch: a message whose handling runs a nested loop (a modal window, a
// message box) does not hold up the messages behind it.
gboolean PreparePosted(GSource*, gint* timeout) {
  *timeout = -1;
  return !PostedQueue().empty();
}

gboolean CheckPosted(GSource*) { return !PostedQueue().empty(); }

gboolean DispatchPosted(GSource*, GSourceFunc, gpointer) {
  std::optional<PostedMessage> message = PostedQueue().Pop();
  if (!message) return G_SOURCE_CONTINUE;
  std::shared_ptr<WindowState> state = FindWindowState(message->hwnd());
  // A window that is ending takes nothing more; its payloads are released.
  if (!state || state->ending) return G_SOURCE_CONTINUE;
  message->MarkDelivered();
  DeliverMessage(message->hwnd(), message->message(), message->wparam(), message->lparam());
  return G_SOURCE_CONTINUE;
}

GSourceFuncs g_posted_source_funcs = {PreparePosted, CheckPosted, DispatchPosted,
                                      nullptr,       nullptr,     nullptr};

}  // namespace

void AttachPostedMessageSource() {
  GSource* source = g_source_new(&g_posted_source_funcs, sizeof(GSource));
  g_source_set_name(source, "posted window messages");
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_can_recurse(source, TRUE);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                 PostedMessage::Release release) {
  PostedMessage posted(hwnd, message, wparam, lparam, std::move(release));
  if (!IsWindow(hwnd)) return false;
  PostedQueue().Push(std::move(posted));
  g_main_context_wakeup(nullptr);
  return true;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!IsUiThread()) {
    LOG(ERROR) << "SendMessage of " << message << " off the UI thread: not sent";
    return 0;
  }
  return DeliverMessage(hwnd, message, wparam, lparam);
}

}  // namespace win
