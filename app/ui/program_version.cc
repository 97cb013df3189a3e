/*
 * Returns the build-stamped file version, or the fixed fallback text.
 */
#include "app/ui/program_version.h"

std::string ProgramVersionText() {
#ifdef TAMBLIN_FILE_VERSION
  return TAMBLIN_FILE_VERSION;
#else
  return "unknow version";
#endif
}
