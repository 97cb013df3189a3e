// A named message between the browser process and a page's web process,
// with a list of arguments.
#pragma once

#include <string>

#include "platform/cef/common/cef_base.h"
#include "platform/cef/common/cef_values.h"

enum CefProcessId {
  PID_BROWSER,
  PID_RENDERER,
};

class CefProcessMessage : public virtual CefBase {
 public:
  static CefRefPtr<CefProcessMessage> Create(const std::string& name);

  bool IsValid() const { return true; }
  // A deep copy, for handing the message to another thread.
  CefRefPtr<CefProcessMessage> Copy() const;
  const std::string& GetName() const { return name_; }
  // The message's own list: changes to it change the message.
  CefRefPtr<CefListValue> GetArgumentList() const { return arguments_; }

 private:
  CefProcessMessage(const std::string& name, CefRefPtr<CefListValue> arguments);

  const std::string name_;
  const CefRefPtr<CefListValue> arguments_;

  IMPLEMENT_REFCOUNTING(CefProcessMessage);
};
