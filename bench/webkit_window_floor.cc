// The floor under the client's cold start: a bare WebKitGTK window that
// loads a local page and appears once the page has loaded, as the client's
// main window does, then ends. bench/cold_start.sh times it from its launch
// to its window being shown, in the same way as the client.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

namespace {

void ShowWhenLoaded(WebKitWebView* view, WebKitLoadEvent event, gpointer window) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(ShowWhenLoaded), window);
  gtk_widget_show_all(GTK_WIDGET(window));
}

gboolean EndOnceShown(GtkWidget*, GdkEvent*, gpointer) {
  // A moment for the script to see the window before it goes.
  g_timeout_add(
      200,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2 || argv[1][0] != '/') {
    std::fprintf(stderr, "usage: %s /absolute/path/of/page.html\n", argv[0]);
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "webkit-window-floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 640);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(ShowWhenLoaded), window);
  g_signal_connect(window, "map-event", G_CALLBACK(EndOnceShown), nullptr);
  gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  gtk_main();
  return EXIT_SUCCESS;
}
