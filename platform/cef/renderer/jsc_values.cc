/*
 * Tests numbers against V8's 32-bit integer rule and builds page strings from UTF-8 bytes.
 */
#include "platform/cef/renderer/jsc_values.h"

#include <jsc/jsc.h>

#include <cmath>

bool IsInt32Number(double number) {
  if (!std::isfinite(number) || std::trunc(number) != number) return false;
  if (number < -2147483648.0 || number > 2147483647.0) return false;
  // Negative zero passes both earlier checks, so the sign bit is tested last: -0.0 gives false,
  // while 0.0 and 5.0 give true and 5.5 gives false.
  return !(number == 0.0 && std::signbit(number));
}

bool JSCValueIsInt32(JSCValue* value) {
  return value && jsc_value_is_number(value) && IsInt32Number(jsc_value_to_double(value));
}

JSCValue* NewJSCString(JSCContext* context, const std::string& utf8) {
  // From bytes, so that the length is the text's own.
  GBytes* bytes = g_bytes_new(utf8.data(), utf8.size());
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  return value;
}
