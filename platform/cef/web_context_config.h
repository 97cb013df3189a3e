// How the program's settings and switches map onto WebKit's: a plain
// description, so that the mapping can be checked without a display.
#pragma once

#include <string>
#include <vector>

#include "platform/cef/cef_app.h"

struct WebContextConfig {
  std::string user_agent;                // empty: WebKit's own
  std::string inspector_address;         // "127.0.0.1:<port>"; empty: no inspector
  bool developer_extras = false;         // with the inspector
  std::vector<std::string> languages;    // the pages' preferred languages
  bool hardware_acceleration = true;     // false: never
  std::string web_extensions_directory;  // where WebKit loads the page-side module from
};

// `program_folder` is the folder of the running program (without a
// trailing '/'); the module is looked for in its "render/" folder.
WebContextConfig MakeWebContextConfig(const CefSettings& settings,
                                      const CefCommandLine& command_line,
                                      const std::string& program_folder);

// The WebKit features that slow a hidden page down (timers, animations,
// process priority); all are turned off, as a hidden window of the program
// keeps working at full rate.
extern const char* const kHiddenPageThrottlingFeatures[3];
