#include "web/browser/view_policies.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <utility>

#include "platform/cef/browser/client_load.h"
#include "platform/cef/browser/web_context.h"
#include "web/browser/context_menu_policy.h"
#include "web/browser/drop_guard.h"
#include "web/browser/load_error_code.h"
#include "web/browser/load_error_page.h"
#include "web/browser/popup_policy.h"
#include "web/browser/tamblin_schemes.h"

namespace {

// Keys of what is kept on WebKit's own objects.
constexpr char kPoliciesKey[] = "tamblin-view-policies";
constexpr char kDownloadsRefusedKey[] = "tamblin-downloads-refused";
constexpr char kDropGuardKey[] = "tamblin-drop-guard";

struct ViewPolicies {
  ViewPolicyHooks hooks;
};

void DeletePolicies(gpointer data) { delete static_cast<ViewPolicies*>(data); }

// A window the desktop was to open and could not: the page that asked says
// so, or the click would seem to do nothing.
void OpenOutsideFor(WebKitWebView* view, const std::string& url) {
  if (OpenRequestedWindowOutside(url) != OutsideOpening::kFailed || view == nullptr) return;
  const std::string script = CannotOpenAddressScript(url);
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

std::string UriOf(WebKitNavigationAction* action) {
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

// Links with a target ask for their window here first; refused, they never
// reach "create" below. Navigations of the view itself go on, file: ones
// included (what is dropped on a page is kept from navigating by the drop
// guard, not here), but for those to the bundle's pages.
gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const std::string target = UriOf(action);
      if (!tamblin_schemes::IsBundlePage(target)) return FALSE;
      // The bundle's pages reach native code: only the program, or a page
      // of the bundle itself, may open one in a view. A remote page (a form
      // it posts, a link, a script, a frame of its own) may not.
      const bool asked = cef_internal::TakeClientLoad(view, target);
      const char* current = webkit_web_view_get_uri(view);
      if (asked || (current && tamblin_schemes::IsBundlePage(current))) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      OpenOutsideFor(view, UriOf(action));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// window.open: WebKit asks for the new view directly.
GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  OpenOutsideFor(view, UriOf(action));
  return nullptr;
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit,
                       gpointer) {
  const unsigned context = hit ? webkit_hit_test_result_get_context(hit) : 0;
  return KeepsContextMenu(ContextMenuTypeFlags(context)) ? FALSE : TRUE;
}

// What the hook gets: the page's dialog, answered only once the hook has
// said it takes it. An answer given before that waits for the verdict, and
// a dialog the hook declines is answered as cancelled whatever the hook did
// with its callback. Once answered, the page no longer waits for the hook to
// let the callback go.
class HookDialogCallback : public CefJSDialogCallback {
 public:
  explicit HookDialogCallback(CefRefPtr<CefJSDialogCallback> page) : page_(std::move(page)) {}

  void Continue(bool success, const std::string& user_input) override {
    if (!page_ || early_answer_) return;
    if (!settled_) {
      early_answer_ = true;
      early_success_ = success;
      early_input_ = user_input;
      return;
    }
    page_->Continue(success, user_input);
    page_ = nullptr;
  }

  void Settle(bool taken) {
    settled_ = true;
    if (!page_) return;
    if (!taken) {
      page_->Continue(false, std::string());
      page_ = nullptr;
    } else if (early_answer_) {
      page_->Continue(early_success_, early_input_);
      page_ = nullptr;
    }
  }

 private:
  CefRefPtr<CefJSDialogCallback> page_;
  bool settled_ = false;
  bool early_answer_ = false;
  bool early_success_ = false;
  std::string early_input_;

  IMPLEMENT_REFCOUNTING(HookDialogCallback);
};

// Dropped after the signal has returned: WebKit finishes its own side of
// the dialog once the handlers are done, and the last reference closes it.
void ReleaseFromLoop(CefRefPtr<CefJSDialogCallback> callback) {
  auto* held = new CefRefPtr<CefJSDialogCallback>(std::move(callback));
  g_idle_add_full(
      G_PRIORITY_DEFAULT, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, held,
      [](gpointer data) { delete static_cast<CefRefPtr<CefJSDialogCallback>*>(data); });
}

gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  cef_jsdialog_type_t type;
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      type = JSDIALOGTYPE_ALERT;
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      type = JSDIALOGTYPE_CONFIRM;
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      type = JSDIALOGTYPE_PROMPT;
      break;
    default:
      return FALSE;  // leaving the page: WebKit's own question
  }
  CefRefPtr<CefJSDialogCallback> page = CefJSDialogCallback::ForScriptDialog(dialog);
  CefRefPtr<HookDialogCallback> for_hook = new HookDialogCallback(page);
  const char* message = webkit_script_dialog_get_message(dialog);
  // A copy: the hook may attach new hooks to the view while it runs.
  auto hook = static_cast<ViewPolicies*>(data)->hooks.js_dialog;
  const bool taken = hook && hook(type, message ? message : "", for_hook.get());
  for_hook->Settle(taken);
  ReleaseFromLoop(std::move(page));
  return TRUE;
}

gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* failing_uri, GError* error,
                      gpointer) {
  const int code = error ? LoadErrorCode(error->domain, error->code) : -2;
  // WebKit's own error page never shows: either ours or nothing.
  if (!ShowsLoadErrorPage(code)) return TRUE;
  const std::string url = failing_uri ? failing_uri : "";
  const std::string page =
      MakeLoadErrorPage(url, error && error->message ? error->message : "", code);
  webkit_web_view_load_alternate_html(view, page.c_str(), url.c_str(), nullptr);
  return TRUE;
}

void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto hook = static_cast<ViewPolicies*>(data)->hooks.web_process_terminated;
  if (hook) hook();
}

gboolean OnPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

void OnTitleChanged(WebKitWebView* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(view);
  // Null while a new page has not named itself yet: the old title stays.
  if (title == nullptr) return;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!gtk_widget_is_toplevel(toplevel) || !GTK_IS_WINDOW(toplevel)) return;
  gtk_window_set_title(GTK_WINDOW(toplevel), title);
}

void RefuseDownloads(WebKitWebContext* context) {
  if (context == nullptr || g_object_get_data(G_OBJECT(context), kDownloadsRefusedKey)) return;
  // The program's own context cancels every download from its start; a
  // second cancel of the same download crashes WebKit, so only a context
  // made elsewhere gets the handler here.
  if (context == cef_internal::GetWebContext()) return;
  g_object_set_data(G_OBJECT(context), kDownloadsRefusedKey, GINT_TO_POINTER(1));
  g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
}

void GuardDrops(WebKitUserContentManager* manager) {
  if (manager == nullptr || g_object_get_data(G_OBJECT(manager), kDropGuardKey)) return;
  g_object_set_data(G_OBJECT(manager), kDropGuardKey, GINT_TO_POINTER(1));
  WebKitUserScript* script =
      webkit_user_script_new(kDropGuardScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

void AttachViewPolicies(WebKitWebView* view, ViewPolicyHooks hooks) {
  if (view == nullptr) return;
  auto* attached = static_cast<ViewPolicies*>(g_object_get_data(G_OBJECT(view), kPoliciesKey));
  if (attached) {
    attached->hooks = std::move(hooks);
    return;
  }
  auto* policies = new ViewPolicies{std::move(hooks)};
  // Signal handlers go in the view's dispose, before its data: the handlers
  // never see the policies gone.
  g_object_set_data_full(G_OBJECT(view), kPoliciesKey, policies, DeletePolicies);

  // Without this, window.open outside a click never reaches "create" and
  // its address would be lost instead of opened outside.
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  if (settings) webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);

  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), policies);
  g_signal_connect(view, "create", G_CALLBACK(OnCreate), policies);
  g_signal_connect(view, "context-menu", G_CALLBACK(OnContextMenu), policies);
  g_signal_connect(view, "script-dialog", G_CALLBACK(OnScriptDialog), policies);
  g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), policies);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), policies);
  g_signal_connect(view, "permission-request", G_CALLBACK(OnPermissionRequest), policies);
  g_signal_connect(view, "notify::title", G_CALLBACK(OnTitleChanged), policies);

  RefuseDownloads(webkit_web_view_get_context(view));
  GuardDrops(webkit_web_view_get_user_content_manager(view));
}
