/*
 * Keeps page-message handlers by name and calls the one a message names; names_ records first
 * registrations, in order, beside the map.
 */
#include "web/browser/process_message_table.h"

#include <utility>

bool ProcessMessageTable::Add(const std::string& name, ProcessMessageHandler handler) {
  if (!handler) return false;
  // A duplicate name fails here, before names_ grows, so each name is listed once.
  if (!handlers_.emplace(name, std::move(handler)).second) return false;
  names_.push_back(name);
  return true;
}

bool ProcessMessageTable::Dispatch(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                   CefRefPtr<CefProcessMessage> message) const {
  if (!message) return false;
  const auto found = handlers_.find(message->GetName());
  if (found == handlers_.end()) return false;
  // A copy: the handler may register further handlers while it runs.
  const ProcessMessageHandler handler = found->second;
  handler(std::move(browser), source, std::move(message));
  return true;
}
