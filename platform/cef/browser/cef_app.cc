/*
 * Brings up and tears down the browser process. CefInitialize runs once, on the UI thread. It
 * gathers switches and custom schemes from the application, starts GTK on X11, and builds a
 * config. It then creates one ephemeral WebKitWebContext and one WebKitSettings, kept in g_context
 * for every browser. The cef_internal getters answer null before initialization and after
 * shutdown, so BrowserImpl::Create refuses then. CefShutdown reverses this in order: it closes the
 * views, stops the task runners, clears the factories, and releases the settings and the context.
 */
#include "platform/cef/browser/cef_app.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <vector>

#include "platform/base/path_service.h"
#include "platform/cef/browser/browser_impl.h"
#include "platform/cef/browser/cef_runnable.h"
#include "platform/cef/browser/cef_task.h"
#include "platform/cef/common/cef_url.h"
#include "platform/cef/browser/scheme_request.h"
#include "platform/cef/browser/web_context.h"
#include "platform/cef/browser/web_context_config.h"
#include "platform/win/ui/message_loop.h"

namespace {

// Strips leading dashes: "--foo" gives "foo". An empty name, or one made only of dashes, gives an
// empty string.
std::string SwitchName(const std::string& name) {
  const size_t dashes = name.find_first_not_of('-');
  return dashes == std::string::npos ? std::string() : name.substr(dashes);
}

struct CustomScheme {
  std::string name;
  bool is_standard;
};

class SchemeRegistrar : public CefSchemeRegistrar {
 public:
  // Names are lowercased in ASCII only, so "MyApp" and "myapp" count as one scheme. The schemes
  // are kept in the order they were added.
  bool AddCustomScheme(const std::string& scheme_name, bool is_standard, bool /*is_local*/,
                       bool /*is_display_isolated*/) override {
    static const char* const kWebKitOwn[] = {"http", "https", "file",       "about",
                                             "data", "blob",  "javascript", "ws",
                                             "wss",  "ftp",   "webkit"};
    std::string name = scheme_name;
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (name.empty()) return false;
    for (const char* own : kWebKitOwn) {
      if (name == own) return false;
    }
    for (const CustomScheme& scheme : schemes) {
      if (scheme.name == name) return false;
    }
    schemes.push_back(CustomScheme{name, is_standard});
    return true;
  }

  std::vector<CustomScheme> schemes;

 private:
  IMPLEMENT_REFCOUNTING(SchemeRegistrar);
};

struct Context {
  WebKitWebContext* web_context = nullptr;
  WebKitSettings* settings = nullptr;
  std::string extensions_directory;
  CefRefPtr<CefApp> application;
};
Context* g_context = nullptr;

// WebKit asks for this before starting the web process. Nothing is set once g_context is gone.
void OnInitializeWebExtensions(WebKitWebContext* context, gpointer) {
  if (g_context) {
    webkit_web_context_set_web_extensions_directory(context,
                                                    g_context->extensions_directory.c_str());
  }
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // Pages never download anything to disk.
  webkit_download_cancel(download);
}

// Matches each available feature by identifier against kHiddenPageThrottlingFeatures. A listed
// name that WebKit does not offer is ignored.
void TurnFeaturesOff(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string identifier = webkit_feature_get_identifier(feature);
    for (const char* name : kHiddenPageThrottlingFeatures) {
      if (identifier == name) webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
}

}  // namespace

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() { return new CefCommandLine(); }

// Empty names and duplicates are skipped, so "--a" and "a" add one switch.
void CefCommandLine::AppendSwitch(const std::string& name) {
  const std::string bare = SwitchName(name);
  if (!bare.empty() && !HasSwitch(bare)) switches_.push_back(bare);
}

bool CefCommandLine::HasSwitch(const std::string& name) const {
  return std::find(switches_.begin(), switches_.end(), SwitchName(name)) != switches_.end();
}

// The application's hooks run before GTK starts and before the config reads the command line. A
// second call, or a call off the UI thread, returns false.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                   CefRefPtr<CefApp> application) {
  if (g_context || !CefCurrentlyOn(TID_UI)) return false;

  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  CefRefPtr<SchemeRegistrar> registrar = new SchemeRegistrar();
  if (application) {
    application->OnBeforeCommandLineProcessing(std::string(), command_line);
    application->OnRegisterCustomSchemes(registrar.get());
  }

  // Window positions, keep-above and pointer queries need X11.
  gdk_set_allowed_backends("x11");
  int argc = args.argc;
  char** argv = args.argv;
  if (!gtk_init_check(argv ? &argc : nullptr, argv ? &argv : nullptr)) return false;

  const WebContextConfig config =
      MakeWebContextConfig(settings, *command_line, base::GetExecutableDirectory());
  if (!config.inspector_address.empty()) {
    // Read by WebKit when the context starts.
    g_setenv("WEBKIT_INSPECTOR_HTTP_SERVER", config.inspector_address.c_str(), TRUE);
  }

  g_context = new Context();
  g_context->application = application;
  g_context->extensions_directory = config.web_extensions_directory;
  // No cache folder was ever given: nothing of the pages outlives the run.
  WebKitWebContext* web_context = webkit_web_context_new_ephemeral();
  g_context->web_context = web_context;
  g_signal_connect(web_context, "initialize-web-extensions", G_CALLBACK(OnInitializeWebExtensions),
                   nullptr);
  g_signal_connect(web_context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
  // The array must end in null. Its pointers stay valid because config outlives the call.
  if (!config.languages.empty()) {
    std::vector<const gchar*> languages;
    for (const std::string& language : config.languages) languages.push_back(language.c_str());
    languages.push_back(nullptr);
    webkit_web_context_set_preferred_languages(web_context, languages.data());
  }
  // Standard schemes also become known to URL canonicalization. Every custom scheme's requests go
  // to HandleSchemeRequest.
  for (const CustomScheme& scheme : registrar->schemes) {
    if (scheme.is_standard) cef_internal::AddStandardScheme(scheme.name);
    webkit_web_context_register_uri_scheme(web_context, scheme.name.c_str(),
                                           &cef_internal::HandleSchemeRequest, nullptr, nullptr);
  }

  WebKitSettings* web_settings = webkit_settings_new();
  g_context->settings = web_settings;
  if (!config.user_agent.empty()) {
    webkit_settings_set_user_agent(web_settings, config.user_agent.c_str());
  }
  if (!config.hardware_acceleration) {
    webkit_settings_set_hardware_acceleration_policy(web_settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  webkit_settings_set_default_charset(web_settings, "utf-8");
  webkit_settings_set_enable_html5_local_storage(web_settings, TRUE);
  // Pages may ask for windows; the client refuses them (and opens the URL in
  // the user's browser).
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings, TRUE);
  webkit_settings_set_enable_developer_extras(web_settings, config.developer_extras);
  TurnFeaturesOff(web_settings);

  CefRefPtr<CefBrowserProcessHandler> handler =
      application ? application->GetBrowserProcessHandler() : nullptr;
  if (handler) {
    // Posted, so OnContextInitialized runs from the loop after CefInitialize has returned true.
    CefPostTask(TID_UI, NewCefRunnableMethod(handler.get(),
                                             &CefBrowserProcessHandler::OnContextInitialized));
  }
  return true;
}

// The program's loop is the window layer's: one outer loop, which a quit
// ends without touching the modal loops running inside it.
void CefRunMessageLoop() { win::RunMessageLoop(); }

void CefQuitMessageLoop() { win::QuitMessageLoop(); }

// CloseAll must come first because it needs the loop's tasks and the context. Once the task
// runners stop, the settings and the context can be released.
void CefShutdown() {
  if (!g_context || !CefCurrentlyOn(TID_UI)) return;
  BrowserImpl::CloseAll();
  cef_internal::ShutdownTaskRunners();
  CefClearSchemeHandlerFactories();
  g_object_unref(g_context->settings);
  g_object_unref(g_context->web_context);
  delete g_context;
  g_context = nullptr;
}

namespace cef_internal {

// Null before CefInitialize and after CefShutdown.
WebKitWebContext* GetWebContext() { return g_context ? g_context->web_context : nullptr; }
WebKitSettings* GetWebSettings() { return g_context ? g_context->settings : nullptr; }

}  // namespace cef_internal
