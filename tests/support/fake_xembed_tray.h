// A notification area of the older kind on the test's X server: it owns the
// screen's tray selection, as a panel's XEmbed tray does, and docks each
// icon that asks it into a small window of its own. Display binaries only
// (GTK and Xlib); on the UI thread.
#pragma once

#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would reach every header after it.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace testing_support {

class FakeXEmbedTray {
 public:
  FakeXEmbedTray() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    GdkScreen* screen = gdk_display_get_default_screen(display);
    selection_ = gdk_x11_get_xatom_by_name_for_display(
        display,
        ("_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen))).c_str());
    opcode_ = gdk_x11_get_xatom_by_name_for_display(display, "_NET_SYSTEM_TRAY_OPCODE");
    manager_ = gtk_invisible_new();
    gtk_widget_realize(manager_);
    GdkWindow* window = gtk_widget_get_window(manager_);
    const Window xid = GDK_WINDOW_XID(window);
    gdk_window_add_filter(window, &FakeXEmbedTray::Filter, this);
    XSetSelectionOwner(x, selection_, xid, CurrentTime);
    owned_ = XGetSelectionOwner(x, selection_) == xid;
    // Icons made before the tray hear of it as a panel announces itself.
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = GDK_ROOT_WINDOW();
    event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "MANAGER");
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = static_cast<long>(selection_);
    event.xclient.data.l[2] = static_cast<long>(xid);
    XSendEvent(x, GDK_ROOT_WINDOW(), False, StructureNotifyMask, &event);
    XFlush(x);
  }
  ~FakeXEmbedTray() {
    for (GtkWidget* holder : holders_) gtk_widget_destroy(holder);
    if (manager_ == nullptr) return;
    gdk_window_remove_filter(gtk_widget_get_window(manager_), &FakeXEmbedTray::Filter, this);
    // The selection goes with its owner's window, as when a panel ends.
    gtk_widget_destroy(manager_);
    gdk_display_flush(gdk_display_get_default());
  }
  FakeXEmbedTray(const FakeXEmbedTray&) = delete;
  FakeXEmbedTray& operator=(const FakeXEmbedTray&) = delete;

  // Whether it holds the tray selection (nobody else did).
  bool owned() const { return owned_; }
  // The icons docked so far.
  int docked() const { return static_cast<int>(holders_.size()); }

 private:
  static GdkFilterReturn Filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* tray = static_cast<FakeXEmbedTray*>(data);
    const XEvent* event = static_cast<const XEvent*>(native);
    constexpr long kRequestDock = 0;
    if (event->type != ClientMessage || event->xclient.message_type != tray->opcode_ ||
        event->xclient.data.l[1] != kRequestDock) {
      return GDK_FILTER_CONTINUE;
    }
    tray->Dock(static_cast<Window>(event->xclient.data.l[2]));
    return GDK_FILTER_REMOVE;
  }

  void Dock(Window icon) {
    GtkWidget* holder = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(holder), 0, 0);
    gtk_window_set_default_size(GTK_WINDOW(holder), 24, 24);
    GtkWidget* socket = gtk_socket_new();
    gtk_container_add(GTK_CONTAINER(holder), socket);
    gtk_widget_show_all(holder);
    gtk_socket_add_id(GTK_SOCKET(socket), icon);
    holders_.push_back(holder);
  }

  GtkWidget* manager_ = nullptr;
  Atom selection_ = 0;
  Atom opcode_ = 0;
  bool owned_ = false;
  std::vector<GtkWidget*> holders_;
};

}  // namespace testing_support
