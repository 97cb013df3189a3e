// Which archive handler the library should use for a file.
#pragma once

#include <string>

#include "foundation/archive/seven_zip_abi.h"

namespace sevenzip {

// The handler class id chosen by the extension of the archive's file name
// (from the last '.' of its last component, in any letter case): ".7z" 7z,
// ".rar" RAR, ".zip", ".apk" and ".jar" Zip, ".tar" tar. Any other
// extension, or none, gives the all-zero id, which the library refuses.
GUID GetArchiveFormatClsid(const std::string& archive_path);

}  // namespace sevenzip
