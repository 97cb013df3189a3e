/*
 * Shows a program's notification-area icon on the Linux desktop and reports clicks on it to the
 * owning window as posted messages, in Windows style. When a D-Bus session bus has a
 * StatusNotifierWatcher, the icon is exported as a StatusNotifierItem object under a unique bus
 * name and registered with the watcher. Otherwise, or while the watcher is gone, a GtkStatusIcon
 * serves XEmbed trays. State carries all icon data and is the user data of both back ends'
 * callbacks; a bus-name watch set up in Add switches between the back ends as the watcher comes
 * and goes. Helpers at the end read GTK settings and guess the panel's screen edge.
 */
#include "platform/win/ui/notification_icon.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/win/ui/screen_info.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_messaging.h"
#include "platform/win/window_messages.h"

// Last: the X library's macros (None, Bool, Status) would reach every header
// after it.
#include <gdk/gdkx.h>

namespace win {
namespace {

constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";

// The interface served on the bus; ItemNodeInfo parses it once, and Export registers its only
// interface.
constexpr char kItemIntrospection[] =
    "<node>"
    " <interface name='org.kde.StatusNotifierItem'>"
    "  <property name='Category' type='s' access='read'/>"
    "  <property name='Id' type='s' access='read'/>"
    "  <property name='Title' type='s' access='read'/>"
    "  <property name='Status' type='s' access='read'/>"
    "  <property name='WindowId' type='i' access='read'/>"
    "  <property name='IconName' type='s' access='read'/>"
    "  <property name='IconPixmap' type='a(iiay)' access='read'/>"
    "  <property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "  <property name='ItemIsMenu' type='b' access='read'/>"
    "  <method name='Activate'><arg name='x' type='i' direction='in'/>"
    "   <arg name='y' type='i' direction='in'/></method>"
    "  <method name='SecondaryActivate'><arg name='x' type='i' direction='in'/>"
    "   <arg name='y' type='i' direction='in'/></method>"
    "  <method name='ContextMenu'><arg name='x' type='i' direction='in'/>"
    "   <arg name='y' type='i' direction='in'/></method>"
    "  <method name='Scroll'><arg name='delta' type='i' direction='in'/>"
    "   <arg name='orientation' type='s' direction='in'/></method>"
    "  <signal name='NewTitle'/>"
    "  <signal name='NewIcon'/>"
    "  <signal name='NewToolTip'/>"
    "  <signal name='NewStatus'><arg name='status' type='s'/></signal>"
    " </interface>"
    "</node>";

// Counts exports across all icons in the process, so each bus name differs even within one process
// id.
std::atomic<int> g_item_serial{0};

// Only looks for an address variable or the runtime directory's bus socket; nothing connects here.
bool SessionBusExists() {
  const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  const std::string socket = std::string(runtime) + "/bus";
  return access(socket.c_str(), F_OK) == 0;
}

// Whether a StatusNotifierWatcher owns its name on `bus` now.
bool WatcherOwned(GDBusConnection* bus) {
  // A synchronous call waiting up to 2000 ms; a call that fails or times out counts as no watcher.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
      nullptr, nullptr);
  gboolean has_owner = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &has_owner);
    g_variant_unref(reply);
  }
  return has_owner != FALSE;
}

// The session bus, when there is one to reach; the caller holds a
// reference.
GDBusConnection* SessionBus() {
  // A bus that would have to be started first (GIO's X11 autolaunch) is no
  // bus a tray watcher runs on.
  if (!SessionBusExists()) return nullptr;
  // g_bus_get_sync hands out the process's shared connection with a new reference that the caller
  // must release.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // GLib ends the whole process (SIGTERM) when the shared session bus
  // closes; an icon is no reason for the client to end with the desktop's
  // bus.
  if (bus != nullptr) g_dbus_connection_set_exit_on_close(bus, FALSE);
  return bus;
}

// Whether an XEmbed tray manages the display's screen: it owns the screen's
// tray selection, and docks every icon that asks it.
bool XEmbedTrayPresent() {
  // A display that is not X11 has no XEmbed tray.
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  GdkScreen* screen = gdk_display_get_default_screen(display);
  // The screen number is appended to the name, giving _NET_SYSTEM_TRAY_S0 for screen 0.
  const std::string selection =
      "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
  const Atom atom = gdk_x11_get_xatom_by_name_for_display(display, selection.c_str());
  // Any owner counts; 0 means no owner.
  return XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display), atom) != 0;
}

}  // namespace

// Held through a unique_ptr, so its address stays fixed while GLib callbacks keep it as user data.
struct NotificationIcon::State {
  HWND owner = nullptr;
  UINT id = 0;
  UINT callback_message = 0;
  std::string tip;
  std::string title;
  bool hidden = false;
  // True between Add and Remove; reports and back-end switches check it.
  bool added = false;
  GdkPixbuf* image = nullptr;
  // Whether the last click named a point; a bus call naming 0,0 counts as none.
  bool has_click_point = false;
  POINT click_point;

  // The StatusNotifierItem.
  GDBusConnection* bus = nullptr;
  // The unique name owned for the exported object; empty when nothing is exported.
  std::string bus_name;
  guint name_owner_id = 0;
  guint object_id = 0;
  guint watcher_watch_id = 0;
  // watcher_present follows the bus-name watch; registered is set when the register call is sent,
  // not when the watcher replies.
  bool watcher_present = false;
  bool registered = false;

  // The XEmbed fallback.
  GtkStatusIcon* status_icon = nullptr;

  // Posted, so the owner handles it later from its loop, with wParam as the icon id and lParam as
  // the mouse message; nothing is posted outside Add and Remove.
  void Report(UINT pointer_message) {
    if (!added) return;
    PostMessage(owner, callback_message, id, static_cast<LPARAM>(pointer_message));
  }
  void NoteClickPoint(int x, int y) {
    // Zero on both axes counts as no point, but the clamped point is still stored.
    has_click_point = !(x == 0 && y == 0);
    // A panel names a point on the screen, but any program on the session
    // bus may name any number: what places the menu from it must not
    // overflow.
    GdkWindow* root = gdk_get_default_root_window();
    if (root != nullptr) {
      // On a 1920x1080 root window, x = -5 becomes 0 and x = 100000 becomes 1919.
      x = std::clamp(x, 0, std::max(0, gdk_window_get_width(root) - 1));
      y = std::clamp(y, 0, std::max(0, gdk_window_get_height(root) - 1));
    }
    click_point = POINT{x, y};
  }

  // StatusNotifierItem
  void Export();
  void Unexport();
  void Register();
  void EmitSignal(const char* name, GVariant* parameters);
  GVariant* Pixmaps() const;
  GVariant* Property(const char* name) const;
  void OnWatcherAppeared();
  void OnWatcherVanished();

  // GtkStatusIcon
  void ShowStatusIcon();
  void DropStatusIcon();
};

namespace {

// Handles calls from the tray host. Activate and ContextMenu are reported as a left or right click
// (down, then up); SecondaryActivate and Scroll are accepted with no effect.
void OnItemMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* state = static_cast<NotificationIcon::State*>(data);
  const std::string name = method;
  if (name == "Activate" || name == "ContextMenu" || name == "SecondaryActivate") {
    gint32 x = 0;
    gint32 y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    if (name == "Activate") {
      state->NoteClickPoint(x, y);
      state->Report(WM_LBUTTONDOWN);
      state->Report(WM_LBUTTONUP);
    } else if (name == "ContextMenu") {
      state->NoteClickPoint(x, y);
      state->Report(WM_RBUTTONDOWN);
      state->Report(WM_RBUTTONUP);
    }
  }
  // Every method, handled or not, gets an empty reply, so the caller is not left waiting.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* OnItemProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                         const gchar* property, GError**, gpointer data) {
  // Each read builds a new value from State's current fields.
  return static_cast<NotificationIcon::State*>(data)->Property(property);
}

// No set-property handler, so every property can only be read.
const GDBusInterfaceVTable kItemVTable = {OnItemMethod, OnItemProperty, nullptr, {nullptr}};

GDBusNodeInfo* ItemNodeInfo() {
  // Parsed on first use and kept for the life of the process.
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kItemIntrospection, nullptr);
  return info;
}

// Forwards presses and releases of buttons 1 and 3 as left or right mouse messages; other buttons
// go back to GTK, though the click point is recorded for any button.
gboolean OnStatusIconButton(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto* state = static_cast<NotificationIcon::State*>(data);
  state->NoteClickPoint(static_cast<int>(event->x_root), static_cast<int>(event->y_root));
  const bool left = event->button == 1;
  const bool right = event->button == 3;
  if (!left && !right) return FALSE;
  switch (event->type) {
    case GDK_BUTTON_PRESS:
      state->Report(left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN);
      break;
    // GTK sends this after the second ordinary press, so a double click posts down, up, down,
    // double-click, up.
    case GDK_2BUTTON_PRESS:
      state->Report(left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK);
      break;
    case GDK_BUTTON_RELEASE:
      state->Report(left ? WM_LBUTTONUP : WM_RBUTTONUP);
      break;
    default:
      break;
  }
  // TRUE stops GTK's own handling of left and right clicks.
  return TRUE;
}

}  // namespace

// Gives an empty array unless the image is 8-bit RGB, in which case hosts get no picture.
GVariant* NotificationIcon::State::Pixmaps() const {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  if (image != nullptr && gdk_pixbuf_get_bits_per_sample(image) == 8 &&
      gdk_pixbuf_get_colorspace(image) == GDK_COLORSPACE_RGB) {
    const int width = gdk_pixbuf_get_width(image);
    const int height = gdk_pixbuf_get_height(image);
    const int channels = gdk_pixbuf_get_n_channels(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    const bool alpha = gdk_pixbuf_get_has_alpha(image);
    const guchar* pixels = gdk_pixbuf_read_pixels(image);
    // ARGB32 in network byte order.
    std::vector<guchar> argb;
    argb.reserve(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
      const guchar* row = pixels + static_cast<ptrdiff_t>(y) * stride;
      for (int x = 0; x < width; ++x) {
        // An 8-bit RGB pixbuf has 3 or 4 channels; without alpha each pixel is opaque, so RGB
        // (10,20,30) becomes the bytes 255,10,20,30.
        const guchar* pixel = row + x * channels;
        argb.push_back(alpha ? pixel[3] : 255);
        argb.push_back(pixel[0]);
        argb.push_back(pixel[1]);
        argb.push_back(pixel[2]);
      }
    }
    // The bytes are copied into the variant, so argb may go out of scope afterwards.
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), sizeof(guchar));
    g_variant_builder_add(&pixmaps, "(ii@ay)", width, height, bytes);
  }
  return g_variant_builder_end(&pixmaps);
}

// Answers property reads from the bus with new floating values that GDBus takes over.
GVariant* NotificationIcon::State::Property(const char* name) const {
  const std::string property = name;
  if (property == "Category") return g_variant_new_string("ApplicationStatus");
  if (property == "Id") return g_variant_new_string("tamblin");
  if (property == "Title") return g_variant_new_string(title.c_str());
  // Passive asks the host to hide the item without removing it.
  if (property == "Status") return g_variant_new_string(hidden ? "Passive" : "Active");
  if (property == "WindowId") return g_variant_new_int32(0);
  if (property == "IconName") return g_variant_new_string("");
  if (property == "IconPixmap") return Pixmaps();
  if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (property == "ToolTip") {
    // The tooltip's icon name and body stay empty; tip goes in as the tooltip's title, with the
    // same pixmaps as the icon.
    return g_variant_new("(s@a(iiay)ss)", "", Pixmaps(), tip.c_str(), "");
  }
  return nullptr;
}

// Until the object is exported, a floating parameters value is sunk and released instead of being
// sent.
void NotificationIcon::State::EmitSignal(const char* name, GVariant* parameters) {
  if (bus == nullptr || object_id == 0) {
    if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
    return;
  }
  // A null destination broadcasts the signal to every listener.
  g_dbus_connection_emit_signal(bus, nullptr, kItemPath, kItemInterface, name, parameters, nullptr);
}

void NotificationIcon::State::Export() {
  // A second Export while exported changes nothing and keeps the same bus name.
  if (bus == nullptr || object_id != 0) return;
  object_id = g_dbus_connection_register_object(bus, kItemPath, ItemNodeInfo()->interfaces[0],
                                                &kItemVTable, this, nullptr, nullptr);
  // The third export from process 4242, for example, is named org.kde.StatusNotifierItem-4242-3.
  bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
             std::to_string(++g_item_serial);
  // Owned without callbacks, so whether the name was acquired is not seen here.
  name_owner_id = g_bus_own_name_on_connection(bus, bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                               nullptr, nullptr, nullptr, nullptr);
}

void NotificationIcon::State::Unexport() {
  if (bus == nullptr) return;
  // registered is reset below, since the object and name behind the registration are gone.
  if (object_id != 0) g_dbus_connection_unregister_object(bus, object_id);
  object_id = 0;
  if (name_owner_id != 0) g_bus_unown_name(name_owner_id);
  name_owner_id = 0;
  bus_name.clear();
  registered = false;
}

void NotificationIcon::State::Register() {
  // There is nothing to register until Export has put the object on the bus.
  if (bus == nullptr || object_id == 0) return;
  // Registered by its bus name, which the name is owned under by the time
  // the watcher reads it: the bus handles the two calls in order.
  g_dbus_connection_call(bus, kWatcherName, kWatcherPath, kWatcherName,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  // Records only that the request was sent; no reply is awaited.
  registered = true;
}

void NotificationIcon::State::OnWatcherAppeared() {
  watcher_present = true;
  // The watch's first report names the watcher the item registered with
  // when it was added.
  if (!added || registered) return;
  // A watcher that appears after Add replaces the XEmbed icon, so the icon does not show in two
  // places.
  DropStatusIcon();
  Export();
  Register();
}

void NotificationIcon::State::OnWatcherVanished() {
  watcher_present = false;
  // Cleared so that OnWatcherAppeared registers the item again with the next watcher.
  registered = false;
  // The item stays exported for the next watcher; an XEmbed tray may take
  // the icon meanwhile.
  if (added) ShowStatusIcon();
}

// Creates the status icon on its first call, and on every call refreshes tip, title and
// visibility; the setters call it for that refresh.
void NotificationIcon::State::ShowStatusIcon() {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (status_icon == nullptr) {
    // Without an image the icon starts blank, and SetImage fills it in later.
    status_icon = image != nullptr ? gtk_status_icon_new_from_pixbuf(image) : gtk_status_icon_new();
    g_signal_connect(status_icon, "button-press-event", G_CALLBACK(OnStatusIconButton), this);
    g_signal_connect(status_icon, "button-release-event", G_CALLBACK(OnStatusIconButton), this);
  }
  gtk_status_icon_set_tooltip_text(status_icon, tip.c_str());
  gtk_status_icon_set_title(status_icon, title.c_str());
  gtk_status_icon_set_visible(status_icon, !hidden);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void NotificationIcon::State::DropStatusIcon() {
  if (status_icon == nullptr) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_status_icon_set_visible(status_icon, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_signal_handlers_disconnect_by_data(status_icon, this);
  g_object_unref(status_icon);
  status_icon = nullptr;
}

namespace {

void OnWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  static_cast<NotificationIcon::State*>(data)->OnWatcherAppeared();
}

void OnWatcherVanished(GDBusConnection*, const gchar*, gpointer data) {
  static_cast<NotificationIcon::State*>(data)->OnWatcherVanished();
}

}  // namespace

// Only connects to the session bus; nothing shows until Add.
NotificationIcon::NotificationIcon(HWND owner, UINT id, UINT callback_message)
    : state_(std::make_unique<State>()) {
  state_->owner = owner;
  state_->id = id;
  state_->callback_message = callback_message;
  // Without a session bus only the XEmbed tray is left.
  state_->bus = SessionBus();
}

NotificationIcon::~NotificationIcon() {
  // Remove comes first, so the watch and the exported object are gone before the image and bus
  // references are released.
  Remove();
  if (state_->image != nullptr) g_object_unref(state_->image);
  if (state_->bus != nullptr) g_object_unref(state_->bus);
}

void NotificationIcon::Add() {
  State& state = *state_;
  // A repeated Add is ignored.
  if (state.added) return;
  state.added = true;
  if (state.bus != nullptr) {
    // Whether the watcher is there now decides the first form; the watch
    // then follows it as it comes and goes.
    const bool has_owner = WatcherOwned(state.bus);
    state.watcher_present = has_owner;
    // The watch is set up before Export and Register, but its first report arrives later from the
    // loop, when registered is already true.
    state.watcher_watch_id = g_bus_watch_name_on_connection(
        state.bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, win::OnWatcherAppeared,
        win::OnWatcherVanished, &state, nullptr);
    if (has_owner) {
      state.Export();
      state.Register();
      return;
    }
  }
  // With no bus or no watcher the XEmbed icon is shown; the watch can still switch to the item
  // later.
  state.ShowStatusIcon();
}

void NotificationIcon::Remove() {
  State& state = *state_;
  if (!state.added) return;
  state.added = false;
  // Unwatched first; the image, texts and hidden flag stay for a later Add.
  if (state.watcher_watch_id != 0) g_bus_unwatch_name(state.watcher_watch_id);
  state.watcher_watch_id = 0;
  state.Unexport();
  state.DropStatusIcon();
}

// The new reference is taken before the old one is dropped, so passing the pixbuf already held
// does not free it in between.
void NotificationIcon::SetImage(GdkPixbuf* image) {
  State& state = *state_;
  if (image != nullptr) g_object_ref(image);
  if (state.image != nullptr) g_object_unref(state.image);
  state.image = image;
  // A null image leaves the status icon's picture unchanged, while the item's pixmap becomes
  // empty.
  if (state.status_icon != nullptr && image != nullptr) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_from_pixbuf(state.status_icon, image);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  // Dropped by EmitSignal while nothing is exported.
  state.EmitSignal("NewIcon", nullptr);
}

void NotificationIcon::SetTexts(const std::string& tip, const std::string& title) {
  State& state = *state_;
  state.tip = tip;
  state.title = title;
  if (state.status_icon != nullptr) state.ShowStatusIcon();
  state.EmitSignal("NewToolTip", nullptr);
  state.EmitSignal("NewTitle", nullptr);
}

void NotificationIcon::SetHidden(bool hidden) {
  State& state = *state_;
  state.hidden = hidden;
  if (state.status_icon != nullptr) state.ShowStatusIcon();
  // NewStatus carries the new status in its arguments.
  state.EmitSignal("NewStatus", g_variant_new("(s)", hidden ? "Passive" : "Active"));
}

// Reports where the icon shows now: with the watcher when registered and present, otherwise in an
// XEmbed tray when the status icon is docked or visible with a tray owner present.
NotificationIcon::Host NotificationIcon::host() const {
  const State& state = *state_;
  if (!state.added) return Host::kNone;
  if (state.registered && state.watcher_present) return Host::kStatusNotifierWatcher;
  if (state.status_icon == nullptr) return Host::kNone;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const bool embedded = gtk_status_icon_is_embedded(state.status_icon);
  G_GNUC_END_IGNORE_DEPRECATIONS
  // Between the icon's request and the tray's docking it the icon is on its
  // way, not missing.
  if (embedded || (!state.hidden && XEmbedTrayPresent())) return Host::kXEmbedTray;
  return Host::kNone;
}

// Where a new icon would go, without adding one: the watcher first, then an XEmbed tray; each call
// takes and releases a bus reference.
NotificationIcon::Host NotificationAreaHost() {
  GDBusConnection* bus = SessionBus();
  const bool watcher = bus != nullptr && WatcherOwned(bus);
  if (bus != nullptr) g_object_unref(bus);
  if (watcher) return NotificationIcon::Host::kStatusNotifierWatcher;
  return XEmbedTrayPresent() ? NotificationIcon::Host::kXEmbedTray : NotificationIcon::Host::kNone;
}

bool NotificationIcon::added() const { return state_->added; }

bool NotificationIcon::LastClickPoint(POINT* point) const {
  // False until the first click, or when the last click named 0,0.
  if (!state_->has_click_point) return false;
  *point = state_->click_point;
  return true;
}

// Empty while nothing is exported.
std::string NotificationIcon::BusName() const { return state_->bus_name; }

UINT GetDoubleClickTime() {
  GtkSettings* settings = gtk_settings_get_default();
  gint time = 400;
  if (settings != nullptr) g_object_get(settings, "gtk-double-click-time", &time, nullptr);
  // 400 ms when there are no GTK settings or the setting is not positive.
  return time > 0 ? static_cast<UINT>(time) : 400;
}

bool DesktopAnimationsOn() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean on = TRUE;
  if (settings != nullptr) g_object_get(settings, "gtk-enable-animations", &on, nullptr);
  // Counts as on when there are no settings to ask.
  return on != FALSE;
}

// Picks the edge holding a panel nearest the point among sides where the work area stops short of
// the monitor. For a 1920x1080 monitor with work-area top 32 and bottom 1040, point (100, 1060)
// gives ABE_BOTTOM, at distance 20 against 1060 for the top.
int PanelEdgeOf(const RECT& monitor, const RECT& work_area, POINT point) {
  // Room kept out of the work area on each side, and the point's distance
  // to that side.
  struct Side {
    int edge;
    int reserved;
    int distance;
  };
  const Side sides[] = {
      {ABE_LEFT, work_area.left - monitor.left, point.x - monitor.left},
      {ABE_TOP, work_area.top - monitor.top, point.y - monitor.top},
      {ABE_RIGHT, monitor.right - work_area.right, monitor.right - point.x},
      {ABE_BOTTOM, monitor.bottom - work_area.bottom, monitor.bottom - point.y},
  };
  int best = -1;
  int best_distance = INT_MAX;
  for (const Side& side : sides) {
    // Sides with nothing reserved are skipped; on equal distances the earlier of left, top, right,
    // bottom wins.
    if (side.reserved <= 0) continue;
    // abs lets a point outside the monitor count by how far it lies beyond the side.
    if (std::abs(side.distance) < best_distance) {
      best = side.edge;
      best_distance = std::abs(side.distance);
    }
  }
  if (best >= 0) return best;
  // No panel: the edge nearest the point, the bottom on a tie.
  best = ABE_BOTTOM;
  best_distance = std::abs(sides[3].distance);
  for (const Side& side : sides) {
    if (std::abs(side.distance) < best_distance) {
      best = side.edge;
      best_distance = std::abs(side.distance);
    }
  }
  return best;
}

int PanelEdgeNear(POINT point) {
  GdkDisplay* display = gdk_display_get_default();
  // Without a display, or a monitor under the point, the bottom edge is assumed.
  if (display == nullptr) return ABE_BOTTOM;
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, point.x, point.y);
  if (monitor == nullptr) return ABE_BOTTOM;
  GdkRectangle geometry;
  GdkRectangle work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  // Converts GDK's origin-and-size rectangles to RECTs with exclusive right and bottom.
  const RECT monitor_rect{geometry.x, geometry.y, geometry.x + geometry.width,
                          geometry.y + geometry.height};
  const RECT work_rect{work.x, work.y, work.x + work.width, work.y + work.height};
  return PanelEdgeOf(monitor_rect, work_rect, point);
}

}  // namespace win
