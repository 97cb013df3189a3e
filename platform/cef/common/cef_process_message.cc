/*
 * Create gives a new message a fresh, empty argument list of its own; Copy keeps the name and
 * pairs it with a copy of the list.
 */
#include "platform/cef/common/cef_process_message.h"

CefProcessMessage::CefProcessMessage(const std::string& name, CefRefPtr<CefListValue> arguments)
    : name_(name), arguments_(arguments) {}

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const std::string& name) {
  return new CefProcessMessage(name, CefListValue::Create());
}

CefRefPtr<CefProcessMessage> CefProcessMessage::Copy() const {
  return new CefProcessMessage(name_, arguments_->Copy());
}
