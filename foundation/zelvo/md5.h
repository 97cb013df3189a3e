// MD5 digests as 32 lower-case hexadecimal characters.
#pragma once

#include <cstddef>
#include <string>

namespace zelvo {

std::string GetBufferMd5(const void* data, size_t length);

// The digest of the whole file, read in constant memory; "" for anything
// that is not a readable regular file (a folder, a FIFO, a missing path) and
// for any read that comes back short before the end.
std::string GetFileMd5(const std::string& path);

}  // namespace zelvo
