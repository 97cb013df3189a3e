// Certificates for the tests' https stand-ins, made once per test process:
// an authority of the tests' own, and server certificates it issued or that
// nobody vouches for. libcurl trusts the authority instead of the system's
// store in every binary that registers CurlTestEnvironment.
#pragma once

#include <openssl/ssl.h>

#include <string>

namespace testing_support {

// What a stand-in server presents.
enum class ServerCertificate {
  kNone,        // plain HTTP, no TLS at all
  kTrusted,     // issued for 127.0.0.1 by the tests' authority
  kSelfSigned,  // for 127.0.0.1, signed by itself: vouched for by nobody
  kOtherHost,   // issued by the tests' authority, for another host name
};

// The tests' authority's certificate, as PEM text.
const std::string& TestAuthorityPem();

// A server context presenting `certificate` (not kNone); the process keeps it.
SSL_CTX* ServerTlsContext(ServerCertificate certificate);

}  // namespace testing_support
