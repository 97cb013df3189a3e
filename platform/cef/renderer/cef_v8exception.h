// A page script's uncaught exception as the web process hands it to the
// application: what the page's "error" event tells (message, script,
// position) and the stack the thrown value carried.
#pragma once

#include <string>
#include <vector>

#include "platform/cef/common/cef_base.h"

class CefV8Exception : public virtual CefBase {
 public:
  // Line and column count from 1; 0 when the engine gave none (a script of
  // another origin has its details hidden from the page, and so from us).
  CefV8Exception(const std::string& message, const std::string& script_resource_name,
                 int line_number, int start_column)
      : message_(message),
        script_resource_name_(script_resource_name),
        line_number_(line_number),
        start_column_(start_column) {}

  const std::string& GetMessage() const { return message_; }
  const std::string& GetScriptResourceName() const { return script_resource_name_; }
  int GetLineNumber() const { return line_number_; }
  int GetStartColumn() const { return start_column_; }

 private:
  const std::string message_;
  const std::string script_resource_name_;
  const int line_number_;
  const int start_column_;

  IMPLEMENT_REFCOUNTING(CefV8Exception);
};

class CefV8StackFrame : public virtual CefBase {
 public:
  CefV8StackFrame(const std::string& function_name, const std::string& script_name, int line_number,
                  int column)
      : function_name_(function_name),
        script_name_(script_name),
        line_number_(line_number),
        column_(column) {}

  // Empty for an anonymous function; "global code" for a script's top level.
  const std::string& GetFunctionName() const { return function_name_; }
  // Empty for the engine's own functions ("[native code]").
  const std::string& GetScriptName() const { return script_name_; }
  int GetLineNumber() const { return line_number_; }
  int GetColumn() const { return column_; }

 private:
  const std::string function_name_;
  const std::string script_name_;
  const int line_number_;
  const int column_;

  IMPLEMENT_REFCOUNTING(CefV8StackFrame);
};

class CefV8StackTrace : public virtual CefBase {
 public:
  // From JavaScriptCore's stack text: one frame a line, innermost first,
  // each "function@script:line:column" (the function and the position may
  // be missing). Empty text (a thrown value that is not an error) gives no
  // frames.
  static CefRefPtr<CefV8StackTrace> Parse(const std::string& stack_text);

  int GetFrameCount() const { return static_cast<int>(frames_.size()); }
  // Null outside 0..count-1.
  CefRefPtr<CefV8StackFrame> GetFrame(int index) const;

 private:
  explicit CefV8StackTrace(std::vector<CefRefPtr<CefV8StackFrame>> frames)
      : frames_(std::move(frames)) {}

  const std::vector<CefRefPtr<CefV8StackFrame>> frames_;

  IMPLEMENT_REFCOUNTING(CefV8StackTrace);
};
