// Loaded ahead of libcurl into the client program (LD_PRELOAD): libcurl's
// start fails, as it does where its TLS library or memory cannot be had.
#include <curl/curl.h>

// The build hides symbols by default; this one must be seen to take libcurl's place.
extern "C" __attribute__((visibility("default"))) CURLcode curl_global_init(long /*flags*/) {
  return CURLE_FAILED_INIT;
}
