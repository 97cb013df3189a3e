// Base64 with the standard alphabet and "=" padding, no line breaks.
#pragma once

#include <cstddef>
#include <string>

std::string Base64Encode(const unsigned char* data, size_t length);

// Decodes `length` characters. CR and LF where a group would start are
// skipped; any character outside the alphabet counts as 0, and a last group
// shorter than four characters is read as if padded with "=". The counter is
// raised by one for each decoded byte and never reset.
std::string Base64Decode(const char* text, size_t length, int* counter);
