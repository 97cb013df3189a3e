#pragma once

#include <string>

// The plain text of a JSON string body (the part between the quotes):
// escapes such as \n, \" and \u4e2d become their characters, and a pair of
// \u escapes naming a surrogate pair becomes one character. An empty result
// when the text holds a bare double quote or a bad escape (an unknown letter,
// too few hex digits, half of a surrogate pair, a backslash at the end).
// Ill-formed UTF-8 in the text comes out as U+FFFD.
std::string UnescapeJsonString(const std::string& escaped);
