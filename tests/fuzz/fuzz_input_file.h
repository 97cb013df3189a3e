// Fuzz inputs as files, for the readers that take a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A folder of this process's own under $TMPDIR (or /tmp), made on first use
// and removed with everything in it when the process exits. Aborts when it
// cannot be made: a fuzzer without it would report nothing but noise.
const std::string& FuzzWorkFolder();

// Writes the input to `name` in the work folder, replacing the last input,
// and returns its path. Aborts when the file cannot be written.
std::string WriteFuzzInput(const std::string& name, const uint8_t* data, size_t size);
