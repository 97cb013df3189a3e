#include "platform/win/ui/message_box.h"

#include <gtk/gtk.h>

#include "platform/base/logging.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_activation.h"
#include "platform/win/ui/window_state.h"

namespace win {
namespace {

GtkMessageType MessageTypeFor(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      return GTK_MESSAGE_ERROR;
    case MB_ICONQUESTION:
      return GTK_MESSAGE_QUESTION;
    case MB_ICONWARNING:
      return GTK_MESSAGE_WARNING;
    case MB_ICONINFORMATION:
      return GTK_MESSAGE_INFO;
    default:
      return GTK_MESSAGE_OTHER;
  }
}

struct BoxRun {
  GMainLoop* loop = nullptr;
  bool destroyed = false;
};

void OnResponse(GtkDialog*, gint, gpointer data) {
  g_main_loop_quit(static_cast<BoxRun*>(data)->loop);
}

void OnBoxDestroyed(GtkWidget*, gpointer data) {
  BoxRun* run = static_cast<BoxRun*>(data);
  run->destroyed = true;
  g_main_loop_quit(run->loop);
}

}  // namespace

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  if ((type & MB_TYPEMASK) != MB_OK) {
    LOG(ERROR) << "MessageBox offers an OK button only; type " << type << " not shown";
    return 0;
  }
  if (!EnsureWindowingSetUp()) return 0;

  GtkWindow* parent = GetGtkWindow(owner);
  // Owner-modal as on Windows: the owner is disabled, not grabbed, so the
  // program's other windows keep working.
  GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT,
                                          MessageTypeFor(type), GTK_BUTTONS_OK, "%s", text.c_str());
  g_object_ref(box);
  gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
  gtk_window_set_position(GTK_WINDOW(box),
                          parent != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  const bool disable_owner = parent != nullptr && IsWindowEnabled(owner);
  if (disable_owner) EnableWindow(owner, false);

  BoxRun run;
  run.loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect(box, "response", G_CALLBACK(OnResponse), &run);
  g_signal_connect(box, "destroy", G_CALLBACK(OnBoxDestroyed), &run);
  gtk_widget_show(box);
  g_main_loop_run(run.loop);

  g_signal_handlers_disconnect_matched(box, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &run);
  if (!run.destroyed) gtk_widget_destroy(box);
  g_object_unref(box);
  g_main_loop_unref(run.loop);
  if (disable_owner) EnableWindow(owner, true);
  return IDOK;
}

}  // namespace win
