// Small helpers over JavaScriptCore's value API.
#pragma once

#include <string>

typedef struct _JSCContext JSCContext;
typedef struct _JSCValue JSCValue;

// "Is a 32-bit integer", as V8 answered it (JavaScriptCore's API has no
// such test): finite, integral, within [-2^31, 2^31 - 1], and not negative
// zero.
bool IsInt32Number(double number);
// A number value for which IsInt32Number holds.
bool JSCValueIsInt32(JSCValue* value);

// A new (owned) page string from UTF-8 text, which must be valid UTF-8 (the
// wire form guarantees it).
JSCValue* NewJSCString(JSCContext* context, const std::string& utf8);
