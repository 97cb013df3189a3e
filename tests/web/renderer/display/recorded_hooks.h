// What the recording web-process module tells its display tests.
#pragma once

namespace recorded_hooks {

// [url, frame is main, navigation type, is redirect, cancelled]
constexpr char kNavigationMessage[] = "tb.test.navigation";
// [message, script, line, column, context matches browser and main frame,
//  stack frames as [function, script, line, column]]
constexpr char kExceptionMessage[] = "tb.test.exception";
// Navigations to an address holding it are cancelled.
constexpr char kCancelMark[] = "cancel-me";

}  // namespace recorded_hooks
