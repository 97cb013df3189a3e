// A window's table of page-message handlers, looked up by message name.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/cef/common/cef_base.h"
#include "platform/cef/common/cef_browser.h"
#include "platform/cef/common/cef_process_message.h"

using ProcessMessageHandler = std::function<void(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                                 CefRefPtr<CefProcessMessage> message)>;

class ProcessMessageTable {
 public:
  // The first handler registered for a name stays: a later registration of
  // the same name is dropped, so a derived window cannot displace a handler
  // its base registered first. An empty handler is refused. Returns whether
  // the handler was added.
  bool Add(const std::string& name, ProcessMessageHandler handler);

  bool Has(const std::string& name) const { return handlers_.count(name) != 0; }
  // The names held, in the order they were added.
  const std::vector<std::string>& Names() const { return names_; }

  // Calls the handler registered under the message's exact name (compared
  // byte for byte, so case matters) and returns true; returns false, and
  // calls nothing, for a name without a handler or a missing message.
  bool Dispatch(CefRefPtr<CefBrowser> browser, CefProcessId source,
                CefRefPtr<CefProcessMessage> message) const;

 private:
  std::map<std::string, ProcessMessageHandler> handlers_;
  std::vector<std::string> names_;
};
