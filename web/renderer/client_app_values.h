// The conversions between page values and message arguments.
//
// Page to message: an array becomes a nested list, then (in this order) a
// string, a boolean, a number that is a 32-bit integer (integer), any other
// number (double); anything else (null, undefined, objects that are not
// arrays, functions, byte buffers) becomes null. Message to page: nested
// lists become arrays, null becomes null.
#pragma once

#include <cstddef>

#include "platform/cef/common/cef_values.h"
#include "platform/cef/common/process_message_variant.h"
#include "platform/cef/renderer/cef_v8context.h"

// More values than any page sends in one message; a larger array (a sparse
// one of huge length, say) is refused rather than allocated.
constexpr size_t kMaxListEntries = 1 << 20;

// Fills `target` from the page array `source` (of `context`). False, with
// `target` of no use, when the array nests deeper than kMaxListDepth (the
// argument list itself counting as the first level), contains itself, or
// holds more than kMaxListEntries values in all.
bool SetList(CefRefPtr<CefV8Context> context, JSCValue* source, CefRefPtr<CefListValue> target);

// Fills the page array `target` (made by the caller) from `source`.
void SetList(CefRefPtr<CefListValue> source, JSCValue* target);
