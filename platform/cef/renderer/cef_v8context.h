// A page document's script context in the web process: the JavaScriptCore
// context of a frame's main world, with the browser and frame it belongs to.
//
// Contexts are made for each new document and invalidated when the document
// goes (a reload, a navigation, a closed page); only live contexts are found
// by GetCurrentContext. Everything here runs on the web process's main
// thread.
#pragma once

#include <string>

#include "platform/cef/common/cef_base.h"
#include "platform/cef/common/cef_browser.h"
#include "platform/cef/common/gobject_ref.h"

typedef struct _JSCContext JSCContext;
typedef struct _JSCValue JSCValue;

class CefV8Context : public virtual CefBase {
 public:
  // The live context whose script is calling the native function now
  // running; null outside a native call, or when the calling document is
  // gone.
  static CefRefPtr<CefV8Context> GetCurrentContext();

  // Registers `context` as a live document context (replacing and
  // invalidating an earlier registration of the same one).
  static CefRefPtr<CefV8Context> Create(JSCContext* context, CefRefPtr<CefBrowser> browser,
                                        CefRefPtr<CefFrame> frame);

  // The document is gone: the context leaves the live set for good.
  void Invalidate();
  bool IsValid() const { return valid_; }
  bool IsSame(CefRefPtr<CefV8Context> that) const { return that.get() == this; }

  CefRefPtr<CefBrowser> GetBrowser() const { return browser_; }
  CefRefPtr<CefFrame> GetFrame() const { return frame_; }
  // No new reference.
  JSCContext* GetJSContext() const { return context_.get(); }

  // A page string as UTF-8 text, with each lone surrogate replaced by
  // U+FFFD (JavaScriptCore's own conversion ends the text at the first one).
  std::string StringToUtf8(JSCValue* value);

 private:
  CefV8Context(JSCContext* context, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);
  ~CefV8Context() override;

  GObjectRef<JSCContext> context_;
  const CefRefPtr<CefBrowser> browser_;
  const CefRefPtr<CefFrame> frame_;
  bool valid_ = true;
  // String.prototype.toWellFormed bound before any page script ran, so that
  // a page cannot replace what the conversion calls.
  GObjectRef<JSCValue> well_formed_;

  IMPLEMENT_REFCOUNTING(CefV8Context);
};
