// The version the client tells its pages.
#pragma once

#include <string>

// The program's four-part file version ("1.2.3.4") as the build stamped it;
// "unknow version" (so spelled, as the pages know it) when the build gave
// none.
std::string ProgramVersionText();
