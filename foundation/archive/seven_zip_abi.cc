/*
 * Compares ids byte for byte over all 16 bytes.
 */
#include "foundation/archive/seven_zip_abi.h"

#include <cstring>

namespace sevenzip {

bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

}  // namespace sevenzip
