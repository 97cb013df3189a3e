// The base library's JSON writer in its pretty-printed form, which is the only
// form this system writes answers in.
#pragma once

#include <string>

#include "platform/base/json/values.h"

namespace base {

class JSONWriter {
 public:
  // The text of `value`, ending with a line feed:
  //  - a dictionary opens with "{" and a line end, puts each entry on a line
  //    of its own, indented by three spaces a level, as "key": value, in key
  //    order, separates entries with "," and closes on a line of its own;
  //  - a list stays on one line as "[ a, b ]" (an empty one is "[  ]"), and
  //    dictionaries inside it are indented as their list is;
  //  - strings are quoted with \b \f \n \r \t \\ \" and every other UTF-16
  //    unit below 32 or above 126 as \uXXXX (upper-case hexadecimal), so the
  //    text is plain ASCII;
  //  - integers in decimal, doubles through base::DoubleToString (six
  //    decimals; null when not finite), then true, false and null.
  static std::string WritePrettyPrinted(const Value& value);
};

}  // namespace base
