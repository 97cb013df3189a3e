// The wire form of a process message's arguments: a GVariant of type "av"
// whose entries hold b, i, d, s, a nested "av", or an empty maybe (null).
// Both processes use it, in both directions.
#pragma once

#include "platform/cef/common/cef_values.h"

typedef struct _GVariant GVariant;

// The deepest nesting of lists a message may carry, counting the argument
// list itself as the first level. Deeper lists are refused when sent.
constexpr int kMaxListDepth = 64;

// A new (not floating) reference to the wire form of `list`, or null when
// the list nests deeper than kMaxListDepth. A string that is not valid UTF-8
// has each offending byte (a NUL among them) replaced by U+FFFD.
GVariant* ListValueToVariant(const CefListValue& list);

// The list a wire form carries. Entries of any other type (dictionaries,
// byte arrays, other number types), and lists nested deeper than
// kMaxListDepth, arrive as null; a missing or malformed variant gives an
// empty list.
CefRefPtr<CefListValue> ListValueFromVariant(GVariant* variant);
// The same, read into `list` (which is emptied first).
void ReadListValue(GVariant* variant, CefListValue& list);
