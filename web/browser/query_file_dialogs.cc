/*
 * Shows GTK file and folder choosers for the page's queries and answers each request once.
 * RunFileDialog and SelectFolder find the asking browser's toplevel window, answer a second
 * request over a window that already has a chooser as cancelled, build the dialog through
 * NewChooser and pass it to ShowChooser with a completion. ShowChooser keeps an OpenChooser as
 * data on the dialog. The response handler or the data's destroy notifier calls Finish, which
 * releases the window before handing over the paths. DialogCallback turns those paths into the
 * query's answer.
 */
#include "web/browser/query_file_dialogs.h"

#include <gtk/gtk.h>

#include <set>
#include <utility>

#include "platform/win/ui/window.h"
#include "platform/win/ui/window_activation.h"

namespace tb_query_binding {

constexpr char kCancelledText[] = "用户取消";

DialogCallback::DialogCallback(CefRefPtr<CefMessageRouterBrowserSide::Callback> callback)
    : callback_(std::move(callback)) {}

void DialogCallback::OnFileDialogDismissed(const std::vector<std::string>& paths) {
  if (!callback_) return;
  // Taking the callback out before answering makes a second dismissal stop at the null check
  // above, so the query gets one Success or Failure.
  CefRefPtr<CefMessageRouterBrowserSide::Callback> callback = std::move(callback_);
  callback_ = nullptr;
  if (paths.empty()) {
    callback->Failure(0, kCancelledText);
    return;
  }
  // Paths are joined with '|' between them only: {"/a/x.txt", "/b/y.txt"} gives
  // "/a/x.txt|/b/y.txt", and a single path gives itself.
  std::string joined;
  for (const std::string& path : paths) {
    if (!joined.empty()) joined += '|';
    joined += path;
  }
  callback->Success(joined);
}

namespace {

// Null at any missing link, or when the widget's toplevel is no GtkWindow; a null parent shows the
// chooser unowned, and ChooserOpenFor never counts such choosers.
GtkWindow* AskingWindow(CefRefPtr<CefBrowser> browser) {
  if (!browser) return nullptr;
  CefRefPtr<CefBrowserHost> host = browser->GetHost();
  if (!host) return nullptr;
  GtkWidget* widget = host->GetWindowHandle();
  if (widget == nullptr) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// What a chooser does with the chosen paths (none when cancelled).
using ChooserDone = std::function<void(const std::vector<std::string>&)>;

std::vector<std::string> ChosenPaths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  // The list and each name in it are newly allocated; the names are copied into std::string before
  // g_slist_free_full frees both.
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = names; item != nullptr; item = item->next) {
    paths.emplace_back(static_cast<const char*>(item->data));
  }
  g_slist_free_full(names, g_free);
  return paths;
}

// The windows with a chooser open over them; UI thread only.
std::set<GtkWindow*>& WindowsWithAChooser() {
  static std::set<GtkWindow*> windows;
  return windows;
}

// A chooser waiting for its answer, and the window it holds modal.
struct OpenChooser {
  GtkWindow* parent = nullptr;
  win::HWND owner = nullptr;
  bool disabled_owner = false;
  ChooserDone done;

  // Gives the window back, then answers; once.
  void Finish(const std::vector<std::string>& paths) {
    // Clearing parent and disabled_owner makes the second call harmless: after a response, Finish
    // runs from the handler, then gtk_widget_destroy drops the data and the notifier calls Finish
    // again with nothing left to release.
    if (parent != nullptr) WindowsWithAChooser().erase(parent);
    if (disabled_owner && win::IsWindow(owner)) win::EnableWindow(owner, true);
    disabled_owner = false;
    parent = nullptr;
    if (done) {
      // The window is released above before the answer runs, so an answer that opens another
      // chooser over the same window is not refused; done is emptied first, so it runs once.
      ChooserDone answer = std::move(done);
      done = nullptr;
      answer(paths);
    }
  }
};

constexpr char kOpenChooserKey[] = "tb-open-chooser";

// Shows the chooser modal to the asking window: that window takes no input
// until the chooser is gone (the program's other windows keep working), and
// hands its answer to `done` once. A chooser that goes with its window,
// unanswered, counts as cancelled.
void ShowChooser(GtkWidget* dialog, GtkWindow* parent, ChooserDone done) {
  auto* open = new OpenChooser();
  open->parent = parent;
  open->done = std::move(done);
  if (parent != nullptr) {
    WindowsWithAChooser().insert(parent);
    open->owner = win::WindowFromGtkWindow(parent);
    // Only an owner that was enabled is disabled and later re-enabled, so a window that something
    // else had already disabled stays disabled afterwards.
    if (open->owner != nullptr && win::IsWindowEnabled(open->owner)) {
      win::EnableWindow(open->owner, false);
      open->disabled_owner = true;
    }
  }
  // The notifier runs when the dialog object goes, also when destroy-with-parent takes it along
  // with its window before any response; it answers cancelled and frees the OpenChooser.
  g_object_set_data_full(G_OBJECT(dialog), kOpenChooserKey, open, [](gpointer data) {
    auto* left = static_cast<OpenChooser*>(data);
    left->Finish({});
    delete left;
  });
  g_signal_connect(
      dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer) {
        // The handler is a captureless lambda turned into a plain function pointer, so it finds
        // its OpenChooser through the dialog's data.
        auto* waiting =
            static_cast<OpenChooser*>(g_object_get_data(G_OBJECT(self), kOpenChooserKey));
        if (waiting != nullptr) {
          waiting->Finish(response == GTK_RESPONSE_ACCEPT ? ChosenPaths(GTK_FILE_CHOOSER(self))
                                                          : std::vector<std::string>());
        }
        // Every response, cancel and window-close included, destroys the dialog, which runs the
        // notifier; Finish has already run, so the notifier only frees.
        gtk_widget_destroy(GTK_WIDGET(self));
      }),
      nullptr);
  gtk_window_present(GTK_WINDOW(dialog));
}

// Whether the asking window already has a chooser open; one at a time.
bool ChooserOpenFor(GtkWindow* parent) {
  return parent != nullptr && WindowsWithAChooser().count(parent) != 0;
}

GtkWidget* NewChooser(GtkWindow* parent, const std::string& title, GtkFileChooserAction action,
                      const char* accept_label) {
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(title.c_str(), parent, action, "取消", GTK_RESPONSE_CANCEL,
                                  accept_label, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  if (parent != nullptr) {
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  }
  return dialog;
}

class GtkFileDialogs : public FileDialogs {
 public:
  void RunFileDialog(CefRefPtr<CefBrowser> browser, FileDialogMode mode, const std::string& title,
                     const std::string& default_path, const std::vector<std::string>& accept_types,
                     CefRefPtr<DialogCallback> callback) override {
    GtkWindow* parent = AskingWindow(browser);
    // A second chooser over the same window is answered as cancelled.
    if (ChooserOpenFor(parent)) {
      callback->OnFileDialogDismissed({});
      return;
    }
    const bool save = mode == FILE_DIALOG_SAVE;
    GtkWidget* dialog = NewChooser(
        parent, title, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        save ? "保存" : "打开");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, mode == FILE_DIALOG_OPEN_MULTIPLE);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);

    // All accept types together make one filter, as the page listed them.
    GtkFileFilter* filter = nullptr;
    std::string filter_name;
    // For {".png", "image/jpeg", ""} the filter gets pattern "*.png" and MIME type "image/jpeg"
    // and is named ".png, image/jpeg"; with no non-empty type no filter is made.
    for (const std::string& type : accept_types) {
      if (type.empty()) continue;
      if (filter == nullptr) filter = gtk_file_filter_new();
      if (type[0] == '.') {
        gtk_file_filter_add_pattern(filter, ("*" + type).c_str());
      } else {
        gtk_file_filter_add_mime_type(filter, type.c_str());
      }
      filter_name += (filter_name.empty() ? "" : ", ") + type;
    }
    if (filter != nullptr) {
      gtk_file_filter_set_name(filter, filter_name.c_str());
      gtk_file_chooser_add_filter(chooser, filter);
      // Being the only filter added, it is also the one selected.
      gtk_file_chooser_set_filter(chooser, filter);
    }

    // An existing path is selected; otherwise its folder is opened if it is a directory, and its
    // last part becomes the proposed name when saving: a missing "/home/u/new.txt" opens "/home/u"
    // with "new.txt" typed in.
    if (!default_path.empty()) {
      if (g_file_test(default_path.c_str(), G_FILE_TEST_EXISTS)) {
        gtk_file_chooser_set_filename(chooser, default_path.c_str());
      } else {
        gchar* folder = g_path_get_dirname(default_path.c_str());
        gchar* name = g_path_get_basename(default_path.c_str());
        if (g_file_test(folder, G_FILE_TEST_IS_DIR)) {
          gtk_file_chooser_set_current_folder(chooser, folder);
        }
        if (save) gtk_file_chooser_set_current_name(chooser, name);
        g_free(folder);
        g_free(name);
      }
    }
    ShowChooser(dialog, parent, [callback](const std::vector<std::string>& paths) {
      callback->OnFileDialogDismissed(paths);
    });
  }

  void SelectFolder(CefRefPtr<CefBrowser> browser, const std::string& title,
                    const std::string& start_folder,
                    std::function<void(const std::string& folder)> done) override {
    GtkWindow* parent = AskingWindow(browser);
    // A second chooser over the same window is answered as cancelled.
    if (ChooserOpenFor(parent)) {
      done(std::string());
      return;
    }
    GtkWidget* dialog = NewChooser(parent, title, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "选择");
    gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog), TRUE);
    // Wine prefixes live in dot-folders (~/.wine, the launchers' own).
    gtk_file_chooser_set_show_hidden(GTK_FILE_CHOOSER(dialog), TRUE);
    if (!start_folder.empty() && g_file_test(start_folder.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start_folder.c_str());
    }
    ShowChooser(dialog, parent, [done = std::move(done)](const std::vector<std::string>& paths) {
      // Without select-multiple the chooser yields at most one path; an empty list means
      // cancelled.
      done(paths.empty() ? std::string() : paths.front());
    });
  }
};

}  // namespace

std::unique_ptr<FileDialogs> CreateGtkFileDialogs() { return std::make_unique<GtkFileDialogs>(); }

}  // namespace tb_query_binding
