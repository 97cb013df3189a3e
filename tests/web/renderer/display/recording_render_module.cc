// A web-process module for the display tests of the renderer call-backs:
// the client's own application object and delegates, plus one delegate that
// tells the test (by process message) what reached it, and cancels the
// navigations to any address holding "cancel-me".
#include <webkit2/webkit-web-extension.h>

#include "platform/cef/renderer/cef_render_process.h"
#include "tests/web/renderer/display/recorded_hooks.h"
#include "web/renderer/client_app_renderer.h"

namespace {

// Reports each navigation and uncaught exception it is asked about to the browser process, in the
// argument layouts that recorded_hooks describes.
class RecordingDelegate : public client_app::RenderDelegate {
 public:
  bool OnBeforeNavigation(CefRefPtr<client_app> /*app*/, CefRefPtr<CefBrowser> browser,
                          CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                          NavigationType navigation_type, bool is_redirect) override {
    const bool cancel = request->GetURL().find(recorded_hooks::kCancelMark) != std::string::npos;
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(recorded_hooks::kNavigationMessage);
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    list->SetString(0, request->GetURL());
    // A null frame reports false rather than failing.
    list->SetBool(1, frame && frame->IsMain());
    list->SetInt(2, navigation_type);
    list->SetBool(3, is_redirect);
    list->SetBool(4, cancel);
    // The message goes out whether or not the navigation is cancelled, so the test also sees
    // cancelled navigations.
    browser->SendProcessMessage(PID_BROWSER, message);
    return cancel;
  }

  void OnUncaughtException(CefRefPtr<client_app> /*app*/, CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context,
                           CefRefPtr<CefV8Exception> exception,
                           CefRefPtr<CefV8StackTrace> stack_trace) override {
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(recorded_hooks::kExceptionMessage);
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    list->SetString(0, exception->GetMessage());
    list->SetString(1, exception->GetScriptResourceName());
    list->SetInt(2, exception->GetLineNumber());
    list->SetInt(3, exception->GetStartColumn());
    // The context is the live one of the document the frame shows.
    list->SetBool(4, context && context->IsValid() && context->GetFrame().get() == frame.get() &&
                         context->GetBrowser()->IsSame(browser) && frame->IsMain());
    CefRefPtr<CefListValue> frames = CefListValue::Create();
    // There is one entry per stack frame; a trace with no frames gives an empty list.
    for (int i = 0; i < stack_trace->GetFrameCount(); ++i) {
      CefRefPtr<CefV8StackFrame> stack_frame = stack_trace->GetFrame(i);
      CefRefPtr<CefListValue> entry = CefListValue::Create();
      entry->SetString(0, stack_frame->GetFunctionName());
      entry->SetString(1, stack_frame->GetScriptName());
      entry->SetInt(2, stack_frame->GetLineNumber());
      entry->SetInt(3, stack_frame->GetColumn());
      // The index is cast because the loop counter is an int.
      frames->SetList(static_cast<size_t>(i), entry);
    }
    list->SetList(5, frames);
    browser->SendProcessMessage(PID_BROWSER, message);
  }

 private:
  IMPLEMENT_REFCOUNTING(RecordingDelegate);
};

class RecordingApp : public client_app {
 public:
  void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) override {
    // The recorder is inserted before the base implementation runs.
    render_delegates().insert(new RecordingDelegate());
    client_app::OnRenderThreadCreated(extra_info);
  }
};

}  // namespace

// WebKit calls this entry point when it loads the web-process extension. The user data is ignored,
// and the RecordingApp is handed to CefRunRenderProcess.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* /*user_data*/) {
  CefRefPtr<client_app> app = new RecordingApp();
  CefRunRenderProcess(extension, app.get());
}
