// Answers the client's dialog windows (alert, confirm, prompt) as a user
// would, by clicking one of their page's buttons once the page shows its
// message. It works from a timer, because a dialog runs in a loop of its
// own inside whatever the test was waiting for.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace client_test {

class DialogAnswerer {
 public:
  // `button_id`: "btn-ok" or "btn-cancel". `on_shown` runs once per dialog,
  // while it is up.
  explicit DialogAnswerer(std::string button_id, std::function<void()> on_shown = nullptr)
      : button_id_(std::move(button_id)), on_shown_(std::move(on_shown)) {
    source_ = g_timeout_add(100, &DialogAnswerer::Tick, this);
  }
  ~DialogAnswerer() {
    g_source_remove(source_);
    for (WebKitWebView* view : seen_) g_signal_handlers_disconnect_by_data(view, this);
  }
  DialogAnswerer(const DialogAnswerer&) = delete;
  DialogAnswerer& operator=(const DialogAnswerer&) = delete;

  // The messages of the dialogs answered, in order.
  const std::vector<std::string>& messages() const { return messages_; }
  // How many fields to type in each of those dialogs offered.
  const std::vector<int>& text_fields() const { return text_fields_; }

 private:
  static gboolean Tick(gpointer data) {
    auto* self = static_cast<DialogAnswerer*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
      GtkWidget* window = GTK_WIDGET(item->data);
      if (!gtk_widget_get_visible(window) || !GTK_IS_BIN(window)) continue;
      int width = 0, height = 0;
      gtk_window_get_size(GTK_WINDOW(window), &width, &height);
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
      if (width != 370 || height != 210 || child == nullptr || !WEBKIT_IS_WEB_VIEW(child)) continue;
      self->Answer(WEBKIT_WEB_VIEW(child));
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
  }

  void Answer(WebKitWebView* view) {
    if (answered_.count(view) || busy_.count(view)) return;
    if (!seen_.count(view)) {
      seen_.insert(view);
      // A later dialog may get the same address.
      g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer data) {
                         auto* self = static_cast<DialogAnswerer*>(data);
                         auto* v = WEBKIT_WEB_VIEW(gone);
                         self->seen_.erase(v);
                         self->answered_.erase(v);
                         self->busy_.erase(v);
                       }),
                       this);
      if (on_shown_) on_shown_();
    }
    busy_.insert(view);
    // The text first, the click only once it is read: the click ends the
    // window, and with it any answer still on its way.
    const char* script =
        "(function () { const m = document.getElementById('message');"
        " if (!m || m.classList.contains('pending')) return null;"
        " const fields = document.querySelectorAll('input, textarea, [contenteditable]');"
        " return [m.innerText, fields.length]; })()";
    webkit_web_view_evaluate_javascript(view, script, -1, nullptr, nullptr, nullptr,
                                        &DialogAnswerer::OnEvaluated, this);
  }

  static void OnEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<DialogAnswerer*>(data);
    auto* view = WEBKIT_WEB_VIEW(source);
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, nullptr);
    self->busy_.erase(view);
    if (value == nullptr) return;
    if (jsc_value_is_array(value) && self->seen_.count(view)) {
      JSCValue* message = jsc_value_object_get_property_at_index(value, 0);
      JSCValue* fields = jsc_value_object_get_property_at_index(value, 1);
      char* text = jsc_value_to_string(message);
      self->messages_.push_back(text ? text : "");
      self->text_fields_.push_back(jsc_value_to_int32(fields));
      g_free(text);
      g_object_unref(fields);
      g_object_unref(message);
      self->answered_.insert(view);
      const std::string click = "document.getElementById('" + self->button_id_ + "').click()";
      webkit_web_view_evaluate_javascript(view, click.c_str(), -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    }
    g_object_unref(value);
  }

  const std::string button_id_;
  std::function<void()> on_shown_;
  guint source_ = 0;
  std::set<WebKitWebView*> seen_;
  std::set<WebKitWebView*> busy_;
  std::set<WebKitWebView*> answered_;
  std::vector<std::string> messages_;
  std::vector<int> text_fields_;
};

}  // namespace client_test
