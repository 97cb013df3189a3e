#pragma once

#include <string>

// The plain text of a JSON string body (the part between the quotes):
// escapes such as \n, \" and \u4e2d become their characters. An empty
// result when the text holds a bare double quote or a bad escape.
std::string UnescapeJsonString(const std::string& escaped);
