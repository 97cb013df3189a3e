#include "foundation/zelvo/md5.h"

#include <openssl/evp.h>

#include <cstdint>
#include <memory>

#include "foundation/zelvo/memorymapfile.h"

namespace zelvo {
namespace {

constexpr uint32_t kBlockSize = 4096;
constexpr unsigned kDigestLength = 16;

struct ContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;

Context NewMd5Context() {
  Context context(EVP_MD_CTX_new());
  if (context && EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) context.reset();
  return context;
}

std::string ToLowerHex(const unsigned char* bytes, unsigned length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned i = 0; i < length; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0f]);
  }
  return text;
}

// The digest text, or "" when the library fails (it does not for MD5 in the
// default provider, but a digest of the wrong bytes must never come back).
std::string Finish(EVP_MD_CTX* context) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (EVP_DigestFinal_ex(context, digest, &length) != 1 || length != kDigestLength) return {};
  return ToLowerHex(digest, length);
}

}  // namespace

std::string GetBufferMd5(const void* data, size_t length) {
  Context context = NewMd5Context();
  if (!context) return {};
  if (length > 0 && EVP_DigestUpdate(context.get(), data, length) != 1) return {};
  return Finish(context.get());
}

std::string GetFileMd5(const std::string& path) {
  memorymapfile file;
  if (!file.open(path)) return {};
  Context context = NewMd5Context();
  if (!context) return {};

  unsigned char block[kBlockSize] = {};
  const uint64_t size = file.size();
  uint64_t offset = 0;
  for (;;) {
    const uint32_t got = file.read(offset, block, kBlockSize);
    offset += got;
    // A short block before the end means the read failed or the file was
    // cut short while we read it: no digest rather than a wrong one.
    if (got < kBlockSize && offset != size) return {};
    if (got > 0 && EVP_DigestUpdate(context.get(), block, got) != 1) return {};
    if (offset == size) break;
  }
  return Finish(context.get());
}

}  // namespace zelvo
