/*
 * Sends a browser's process messages to its page's view as WebKit user messages.
 */
#include "platform/cef/renderer/renderer_browser.h"

#include <webkit2/webkit-web-extension.h>

#include "platform/cef/common/process_message_variant.h"

RendererBrowser::RendererBrowser(WebKitWebPage* page)
    : page_(page), identifier_(static_cast<int>(webkit_web_page_get_id(page))) {}

bool RendererBrowser::SendProcessMessage(CefProcessId target_process,
                                         CefRefPtr<CefProcessMessage> message) {
  // A detached page, a target other than the browser process, or a null message returns false
  // without sending.
  if (!page_ || target_process != PID_BROWSER || !message) return false;
  const std::string& name = message->GetName();
  // The message name becomes the user message's name, so it must be nonempty, valid UTF-8.
  if (name.empty() || !g_utf8_validate_len(name.data(), name.size(), nullptr)) return false;
  GVariant* parameters = ListValueToVariant(*message->GetArgumentList());
  // If the argument list cannot become a GVariant, nothing is sent.
  if (!parameters) return false;
  WebKitUserMessage* user_message = webkit_user_message_new(name.c_str(), parameters);
  g_variant_unref(parameters);
  webkit_web_page_send_message_to_view(page_, user_message, nullptr, nullptr, nullptr);
  return true;
}
