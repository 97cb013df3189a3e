/*
 * Tests CefV8StackTrace::Parse, which reads the engine's stack text, one frame per line as
 * function@script:line:column. Frames() copies each parsed frame into a plain Frame, so whole
 * traces compare with EXPECT_EQ. PrintTo lets gtest show a mismatched frame in the same form.
 * GetFrame gives null for indexes outside the trace.
 */
#include "platform/cef/renderer/cef_v8exception.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Frame {
  std::string function_name;
  std::string script_name;
  int line;
  int column;
  // All four fields must match. EXPECT_EQ on vectors of Frame compares through this.
  bool operator==(const Frame& that) const {
    return function_name == that.function_name && script_name == that.script_name &&
           line == that.line && column == that.column;
  }
};

// Found by gtest through lookup in this namespace, so failures print frames instead of raw bytes.
void PrintTo(const Frame& frame, std::ostream* out) {
  *out << frame.function_name << '@' << frame.script_name << ':' << frame.line << ':'
       << frame.column;
}

std::vector<Frame> Frames(const std::string& text) {
  CefRefPtr<CefV8StackTrace> trace = CefV8StackTrace::Parse(text);
  std::vector<Frame> frames;
  for (int i = 0; i < trace->GetFrameCount(); ++i) {
    CefRefPtr<CefV8StackFrame> frame = trace->GetFrame(i);
    frames.push_back({frame->GetFunctionName(), frame->GetScriptName(), frame->GetLineNumber(),
                      frame->GetColumn()});
  }
  return frames;
}

TEST(CefV8StackTraceTest, ReadsTheEnginesStackText) {
  struct Case {
    const char* text;
    std::vector<Frame> frames;
  };
  // The cases show that the name ends at the first '@' and the trailing numbers are read as line
  // and then column. A missing part reads as empty or 0, "[native code]" gives an empty script,
  // and blank lines add no frame.
  const Case cases[] = {
      {"", {}},
      {"inner@tbres://zip/a.html:4:35\nouter@tbres://zip/a.html:6:36\n"
       "global code@tbres://zip/a.html:8:1",
       {{"inner", "tbres://zip/a.html", 4, 35},
        {"outer", "tbres://zip/a.html", 6, 36},
        {"global code", "tbres://zip/a.html", 8, 1}}},
      // Anonymous functions, the engine's own, a port in the address, an
      // '@' inside it, a position without a column, none at all, CR LF.
      {"@http://127.0.0.1:8080/x.js:3:9\r\nforEach@[native code]\r\n[native code]",
       {{"", "http://127.0.0.1:8080/x.js", 3, 9}, {"forEach", "", 0, 0}, {"", "", 0, 0}}},
      {"f@http://user@host/x.js:12\ng@tbres://zip/b.html\n\n",
       {{"f", "http://user@host/x.js", 12, 0}, {"g", "tbres://zip/b.html", 0, 0}}},
  };
  // The text is streamed on failure so the failing case can be told apart.
  for (const Case& c : cases) EXPECT_EQ(c.frames, Frames(c.text)) << c.text;
}

TEST(CefV8StackTraceTest, FramesOutsideTheTraceAreNull) {
  CefRefPtr<CefV8StackTrace> trace = CefV8StackTrace::Parse("f@a.js:1:2");
  ASSERT_EQ(1, trace->GetFrameCount());
  EXPECT_TRUE(trace->GetFrame(0));
  EXPECT_FALSE(trace->GetFrame(1));
  EXPECT_FALSE(trace->GetFrame(-1));
}

}  // namespace
