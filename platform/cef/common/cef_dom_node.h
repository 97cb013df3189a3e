// The focused element of a page, as far as the browser process cares: is it
// editable.
#pragma once

#include "platform/cef/common/cef_base.h"

class CefDOMNode : public virtual CefBase {
 public:
  explicit CefDOMNode(bool editable) : editable_(editable) {}

  // A content-editable element, a text area, an input of type text, search,
  // url, tel, email, password or number (read-only or disabled ones too), or
  // an element whose role attribute is "textbox" in any letter case.
  bool IsEditable() const { return editable_; }

 private:
  const bool editable_;

  IMPLEMENT_REFCOUNTING(CefDOMNode);
};
