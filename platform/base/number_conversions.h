// The base library's double conversions, as this system requires them:
// independent of the C library's locale.
#pragma once

#include <string>

namespace base {

// "%f": six decimals, never an exponent ("1.500000", "-0.250000"). The JSON
// writer uses this for every double; a value that is not finite has no JSON
// number form, so it comes out as "null".
std::string DoubleToString(double value);

// Reads the whole text as one number, as strtod would in the "C" locale.
// False for empty text, leading white space, trailing characters (an embedded
// zero byte included), hexadecimal, infinity and NaN forms, and values out of
// range; `out` receives the converted value in every case. The JSON reader
// does not go through it (json_reader.h says which rule it follows).
bool StringToDouble(const std::string& text, double* out);

}  // namespace base
